'use strict';
// Seeded accounts: the app owner and staff of every role. Passwords and the owner's
// one-time-code secret (base32, RFC 6238) are test fixtures only.

const OWNER_OTP_SECRET = 'A23FFYHKIALNEAMVHJ4LFJULE6WWPBIG';

function accounts() {
  return [
    { id: 101, username: 'tilmo_owner', password: 'owner-pass', role: 'owner', vip_tier: 'owner', avatar: 1,
      enabled: true, otp_secret: OWNER_OTP_SECRET },
    { id: 102, username: 'master_ali', password: 'master-pass', role: 'master', vip_tier: 'king', avatar: 5,
      enabled: true },
    { id: 103, username: 'sara_admin', password: 'admin-pass', role: 'admin', vip_tier: 'queen', avatar: 12,
      enabled: true },
    { id: 104, username: 'member_omar', password: 'member-pass', role: 'admin', vip_tier: 'none', avatar: 7,
      enabled: true },
    { id: 105, username: 'khaled_mm', password: 'male-master-pass', role: 'male_master', vip_tier: 'none',
      avatar: 9, enabled: true },
    { id: 106, username: 'noor_fm', password: 'female-master-pass', role: 'female_master', vip_tier: 'queen',
      avatar: 14, enabled: true },
    { id: 107, username: 'yousef_super', password: 'super-pass', role: 'super_admin', vip_tier: 'none',
      avatar: 20, enabled: true },
    { id: 108, username: 'ليلى', password: 'كلمة-سر', role: 'admin', vip_tier: 'none', avatar: 3, enabled: true },
    { id: 109, username: 'old_member', password: 'old-pass', role: 'admin', vip_tier: 'none', avatar: 2,
      enabled: false },
  ];
}

module.exports = { accounts, OWNER_OTP_SECRET };
