#include "platform/engine/raster_on_painting_thread.h"

#include <QThreadPool>

#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace tilmo::engine {

#if defined(__linux__)

namespace {

// Qt's own QThreadPool::start(std::function<void()>, int), past this definition.
using StartFunction = void (*)(QThreadPool *, std::function<void()>, int);
constexpr const char *kStartSymbol = "_ZN11QThreadPool5startESt8functionIFvvEEi";

StartFunction qtStart()
{
    static const StartFunction start = [] {
        void *found = dlvsym(RTLD_NEXT, kStartSymbol, "Qt_6");
        if (!found)
            found = dlsym(RTLD_NEXT, kStartSymbol);
        return reinterpret_cast<StartFunction>(found);
    }();
    return start;
}

struct CodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool holds(std::uintptr_t address) const { return address >= begin && address < end; }
};

// QtGui's executable code: the only caller of this overload within Qt is its raster and image
// code, which waits for the pieces it starts before it returns.
const CodeRange &qtGuiCode()
{
    static const CodeRange range = [] {
        CodeRange found;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libQt6Gui.so"))
                    return 0;
                auto *out = static_cast<CodeRange *>(data);
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
                        out->begin = info->dlpi_addr + segment.p_vaddr;
                        out->end = out->begin + segment.p_memsz;
                    }
                }
                return 1;
            },
            &found);
        return found;
    }();
    return range;
}

} // namespace

bool rasterHelpersRunInline()
{
    return qtStart() != nullptr && qtGuiCode().end != 0;
}

#else

bool rasterHelpersRunInline()
{
    return false;
}

#endif

} // namespace tilmo::engine

#if defined(__linux__)

// Takes the place of Qt's definition in the whole process (an executable's symbols come first).
void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using namespace tilmo::engine;
    const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const StartFunction start = qtStart();
    if (!start || qtGuiCode().holds(caller)) {
        functionToRun();
        return;
    }
    start(this, std::move(functionToRun), priority);
}

#endif
