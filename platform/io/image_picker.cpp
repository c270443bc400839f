#include "platform/io/image_picker.h"

#include <QFileDialog>

namespace tilmo {

namespace {
constexpr const char *kImageFilter = "Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)";

std::function<std::optional<QString>()> &pickerOverride()
{
    static std::function<std::optional<QString>()> picker;
    return picker;
}
} // namespace

void setImagePickerOverride(std::function<std::optional<QString>()> picker)
{
    pickerOverride() = std::move(picker);
}

QCoro::Task<std::optional<QString>> platformPickImageFile()
{
    if (pickerOverride())
        co_return pickerOverride()();
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                                      QString::fromLatin1(kImageFilter));
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace tilmo
