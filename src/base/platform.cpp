#include "base/platform.h"

#include <QMessageBox>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qm::platform {

#ifdef Q_OS_WIN
namespace {

// Declared here rather than taken from dwmapi.h: the function is looked up at run time, so a
// system without it (or without the attributes, before Windows 11) simply gets no colours.
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

constexpr DWORD CAPTION_COLOR_ATTRIBUTE = 35;
constexpr DWORD TEXT_COLOR_ATTRIBUTE = 36;
constexpr DWORD CAPTION_COLOR = 1056781;  // 0x0010200D: #0d2010 as COLORREF
constexpr DWORD TEXT_COLOR = 4958408;     // 0x004BA8C8: #c8a84b as COLORREF

DwmSetWindowAttributeFn dwm_set_window_attribute()
{
    static const DwmSetWindowAttributeFn fn = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        // Through a plain function pointer first: a direct cast between the two function
        // types trips -Wcast-function-type.
        return dwm ? reinterpret_cast<DwmSetWindowAttributeFn>(
                         reinterpret_cast<void (*)()>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    return fn;
}

}  // namespace
#endif

void prefer_freetype_under_wine()
{
#ifdef Q_OS_WIN
    // Wine's ntdll exports its version; Windows' own does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
    if (wine && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
}

void style_titlebar(QWidget* win) noexcept
{
#ifdef Q_OS_WIN
    if (!win)
        return;
    const DwmSetWindowAttributeFn set = dwm_set_window_attribute();
    if (!set)
        return;
    const HWND hwnd = reinterpret_cast<HWND>(win->winId());
    const DWORD caption = CAPTION_COLOR;
    const DWORD text = TEXT_COLOR;
    set(hwnd, CAPTION_COLOR_ATTRIBUTE, &caption, sizeof caption);
    set(hwnd, TEXT_COLOR_ATTRIBUTE, &text, sizeof text);
#else
    Q_UNUSED(win);
#endif
}

void show_error_box(const QString& title, const QString& text)
{
#ifdef Q_OS_WIN
    MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()),
                reinterpret_cast<LPCWSTR>(title.utf16()), MB_ICONERROR);
#else
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
#endif
}

}  // namespace qm::platform
