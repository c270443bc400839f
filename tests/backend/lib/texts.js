'use strict';
// Error texts of the room's requests. The client recognises a few English codes by
// substring and shows its own Arabic for them, so those stay as they are; every other
// refusal is the Arabic sentence the user reads.

const CODES = {
  invalidSession: 'invalid session',
  permissionDenied: 'permission denied',
  noFreeMic: 'no free microphone',
  alreadySeated: 'already seated',
  micsClosed: 'microphones closed',
};

const TEXTS = {
  ...CODES,
  badRequest: 'الطلب غير صالح',
  malformedJson: 'نص الطلب ليس JSON صالحاً',
  noSuchPath: 'هذا المسار غير موجود على السيرفر',
  userNotInRoom: 'المستخدم غير متواجد في الغرفة',
  noticeNotFound: 'الإشعار غير موجود',

  // chat
  emptyMessage: 'لا يمكن إرسال رسالة فارغة',
  messageTooLong: 'الرسالة طويلة جداً، الحد الأقصى 2000 حرف',
  unknownMessageKind: 'نوع الرسالة غير مدعوم',
  textMuted: 'تم منعك من الكتابة في الشات بواسطة الإدارة',
  publicChatClosed: 'الشات العام مقفول على الزوار',
  imageVipOnly: 'إرسال الصور في الشات ميزة حصرية لمشتركي VIP ومالك التطبيق',
  badImageAddress: 'عنوان الصورة غير صالح، ارفع الصورة أولاً',
  privateClosed: 'الخاص مقفول حالياً؛ يمكنك الرد فقط إذا راسلك أحد المشرفين',
  privateToSelf: 'لا يمكنك مراسلة نفسك',
  replyGone: 'الرسالة التي ترد عليها لم تعد موجودة',
  badTextColor: 'لون النص غير صالح',
  messageNotFound: 'الرسالة غير موجودة',
  ignoreSelf: 'لا يمكنك تجاهل نفسك',

  // room log
  emptyAnnouncement: 'نص الإعلان مطلوب',
  announcementTooLong: 'الإعلان طويل جداً، الحد الأقصى 1000 حرف',
  badAnnouncementScope: 'نطاق الإعلان غير صالح',
  emptyWarning: 'نص التحذير مطلوب',
  warningTooLong: 'التحذير طويل جداً، الحد الأقصى 500 حرف',

  // moderation
  notOnMic: 'المستخدم ليس على المايك',
  alreadyOnMic: 'المستخدم على المايك بالفعل',
  emptyReason: 'سبب الإجراء مطلوب',
  reasonTooLong: 'السبب طويل جداً، الحد الأقصى 500 حرف',
  badSanctionKind: 'نوع الإجراء غير معروف',
  badMinutes: 'المدة غير صالحة',
  banNotFound: 'الحظر غير موجود أو انتهت مدته',

  // uploads
  uploadEmpty: 'الملف فارغ',
  uploadTooLarge: 'حجم الملف أكبر من 5 ميجا',
  uploadBadData: 'بيانات الملف غير صالحة',
  uploadBadExt: 'امتداد الملف غير صالح',
  uploadNotImage: 'الملف ليس صورة مدعومة (PNG أو JPEG أو GIF أو WebP)',
  uploadBadKind: 'نوع الرفع غير معروف',
  uploadNeedsAccount: 'رفع ملفات البروفايل متاح لأصحاب الحسابات فقط',
  mediaNotFound: 'الملف غير موجود',

  // music
  badMusicAction: 'أمر الموسيقى غير معروف',
  badMusicKind: 'نوع الصوت غير مدعوم للبث',
  badMusicSource: 'مصدر الصوت غير صالح',
  musicTooLarge: 'الملف أكبر من 10 ميجا، لا يمكن بثه للغرفة',
  musicLinkFailed: 'تعذر تجهيز الصوت من الرابط',

  // reactions and contests
  badReaction: 'الريأكشن غير صالح',
  badContestMode: 'نوع المسابقة غير صالح',
  emptyContestTitle: 'عنوان المسابقة مطلوب',
  contestTitleTooLong: 'عنوان المسابقة طويل جداً، الحد الأقصى 200 حرف',
  badContestSeconds: 'مدة المسابقة غير صالحة',
  noContest: 'لا توجد مسابقة جارية',
  emptyWinner: 'اسم الفائز مطلوب',

  // sign-in; the two one-time-code refusals keep "OTP", which the sign-in screen looks for
  maintenance: 'السيرفر في وضع الصيانة حالياً، حاول مرة أخرى لاحقاً',
  otpRequired: 'مطلوب رمز التحقق OTP من تطبيق المصادقة',
  otpInvalid: 'رمز التحقق OTP غير صحيح أو انتهت صلاحيته',
  unknownSignInType: 'نوع الدخول غير معروف',
  roomNotFound: 'الغرفة غير موجودة',
  wrongRoomPassword: 'كلمة سر الغرفة غير صحيحة',
  nicknameRequired: 'اكتب اسمك أولاً',
  nicknameReserved: 'هذا الاسم محجوز لحساب مسجل، ادخل بالعضوية وكلمة السر',
  wrongCredentials: 'اسم المستخدم أو كلمة السر غير صحيحة',
  accountDisabled: 'هذا الحساب موقوف، راجع الإدارة',
  notAppOwner: 'هذا الحساب ليس حساب مالك التطبيق',
  roomClosed: 'الغرفة مغلقة حالياً',

  // seats and presence
  invalidSeat: 'رقم المايك غير صالح',
  invalidMicMode: 'وضع المايكات غير صالح',
  invalidDecision: 'القرار غير صالح، اختر القبول أو الرفض',
  requestNotFound: 'طلب المايك غير موجود أو تم الرد عليه',
  invalidStatus: 'الحالة غير صالحة',

  // administration panel
  staffOnly: 'لوحة التحكم متاحة للإدارة فقط',
  badRoomChange: 'تعديل الغرفة غير صالح',
  badTheme: 'الثيم غير معروف',
  emptyRoomName: 'اسم الغرفة مطلوب',
  roomNameTooLong: 'اسم الغرفة طويل جداً، الحد الأقصى 60 حرفاً',
  roomTextTooLong: 'النص طويل جداً، الحد الأقصى 500 حرف',
  badBackground: 'رابط الخلفية يجب أن يبدأ بـ https://',
  badPassword: 'كلمة المرور غير صالحة',
  lastRoom: 'لا يمكن حذف آخر غرفة',
  ownRoom: 'لا يمكن حذف الغرفة التي أنت فيها',
  roomDeleted: 'تم حذف الغرفة بواسطة الإدارة',
  deviceNotFound: 'الجهاز غير موجود',
};

module.exports = { TEXTS, CODES };
