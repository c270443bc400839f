#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Picking one picture file from the user's disk.
namespace tilmo {

// The chosen file's full path; nothing when the user cancelled.
QCoro::Task<std::optional<QString>> platformPickImageFile();

// Puts `picker` in place of the system dialog (tests); an empty function restores it.
void setImagePickerOverride(std::function<std::optional<QString>()> picker);

} // namespace tilmo
