// Windows only, linked into every test: a crash prints the frames of the faulting thread as
// module+offset before QtTest's own handler runs, which cannot name the frames of a MinGW build.
//   x86_64-w64-mingw32-addr2line -f -C -i -e tst_x.exe 0x<image base + offset>
// names them in a build with debug information (RelWithDebInfo); docs/windows.md shows how.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI printFrames(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
        code != EXCEPTION_STACK_OVERFLOW && code != EXCEPTION_INT_DIVIDE_BY_ZERO)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT context = *info->ContextRecord;
    std::fprintf(stderr, "CRASH: exception %08lx at %p\n", code, reinterpret_cast<void*>(context.Rip));
    for (int depth = 0; depth < 64 && context.Rip != 0; ++depth) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               reinterpret_cast<LPCSTR>(context.Rip), &module))
            GetModuleFileNameA(module, name, MAX_PATH);
        std::fprintf(stderr, "  #%d %s+0x%llx\n", depth, name,
                     static_cast<unsigned long long>(context.Rip - reinterpret_cast<DWORD64>(module)));
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (!function) { // a leaf, or a jump to nowhere: the return address is on top of the stack
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
            continue;
        }
        void* handlerData = nullptr;
        DWORD64 establisherFrame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                         &establisherFrame, nullptr);
    }
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

const PVOID installed = AddVectoredExceptionHandler(1, printFrames);

} // namespace
