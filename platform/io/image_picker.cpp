/*
 * Gets one image path from the shared file dialog, or from the override function when one is set,
 * in which case no dialog is built.
 */
#include "platform/io/image_picker.h"

#include "platform/io/file_picker.h"

namespace tilmo {

namespace {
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
    const QStringList chosen = co_await runFilePicker(imageFilePicker());
    // Cancelling gives an empty list, reported as no value.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

} // namespace tilmo
