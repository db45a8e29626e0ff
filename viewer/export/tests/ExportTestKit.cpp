#include "ExportTestKit.h"

#include "AVIProgress.h"
#include "QorLibTest.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace exporttest {

const char kFolder[] = "C:\\DizodOda\\";

namespace {

const int kMessageBoxTextId = 0xFFFF;
// A thread timer's callback gets no user data, so OnTick finds the running driver here. Run sets
// it and puts the outer one back, which lets runs nest.
UiDriver* g_pDriver = nullptr;
BarRecorder* g_pRecorder = nullptr;
std::vector<ShellCall> g_shellCalls;

BOOL CALLBACK CollectDialog(HWND h, LPARAM lp)
{
    auto* found = reinterpret_cast<std::vector<HWND>*>(lp);
    // "#32770" is the system's window class for dialogs, and message boxes have it too.
    if (::IsWindowVisible(h) && ClassName(h) == "#32770")
        found->push_back(h);
    return TRUE;
}

// Ends a dialog of whatever window class (EndDialog ignores other windows).
BOOL CALLBACK EndAnyDialog(HWND h, LPARAM)
{
    ::EndDialog(h, -2);
    return TRUE;
}

bool IsMessageBox(HWND h) { return ::GetDlgItem(h, kMessageBoxTextId) != nullptr; }

HINSTANCE WINAPI RecordShellCall(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, INT show)
{
    g_shellCalls.push_back(ShellCall{hwnd, verb ? verb : "", file ? file : "", params != nullptr, dir != nullptr, show});
    // ShellExecute reports success with a value above 32, so 33 makes the caller see a folder that
    // opened.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

}  // namespace

std::string WindowText(HWND hWnd)
{
    const int n = ::GetWindowTextLengthA(hWnd);
    // One character more than the length, because GetWindowTextA writes a terminator; the resize
    // then cuts the text to what was really copied.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    const int got = ::GetWindowTextA(hWnd, &text[0], n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::string ClassName(HWND hWnd)
{
    char name[256] = {};
    ::GetClassNameA(hWnd, name, sizeof name);
    return name;
}

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> found;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND FindProgressDialog()
{
    for (HWND h : ThreadDialogs())
    {
        HWND bar = ::GetDlgItem(h, IDC_PROGRESS_TOTAL);
        if (!IsMessageBox(h) && bar != nullptr && ClassName(bar) == "msctls_progress32")
            return h;
    }
    return nullptr;
}

AVIProgress* ProgressObject(HWND hDialog)
{
    if (hDialog == nullptr)
        return nullptr;
    // The slot is taken to hold the dialog's CDialog pointer, so pass a window that
    // FindProgressDialog gave. The run-time class is checked before the downcast.
    auto* pDlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hDialog, DWLP_USER));
    if (pDlg == nullptr || !pDlg->IsKindOf(RUNTIME_CLASS(AVIProgress)))
        return nullptr;
    return static_cast<AVIProgress*>(pDlg);
}

UiDriver& UiDriver::Then(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

UiDriver& UiDriver::AnswerYesNo(int id)
{
    m_yesNo = id;
    return *this;
}

void UiDriver::Run(const std::function<void()>& body)
{
    m_start = ::GetTickCount();
    UiDriver* pOuter = g_pDriver;
    g_pDriver = this;
    // A timer without a window is dispatched by whichever message loop the thread is in, so it
    // ticks inside the modal loops that body enters.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &UiDriver::OnTick);
    body();
    ::KillTimer(nullptr, timer);
    g_pDriver = pOuter;
}

void CALLBACK UiDriver::OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_pDriver != nullptr)
        g_pDriver->Tick();
}

bool UiDriver::AnswerBoxes()
{
    // Stays true for a box that was answered but has not closed yet, which keeps Tick from running
    // a step over it.
    bool any = false;
    for (HWND h : ThreadDialogs())
    {
        if (!IsMessageBox(h))
            continue;
        any = true;
        // The answer is posted, so the same box can still be there on later ticks. Its handle is
        // remembered so that it is recorded and answered once.
        if (std::find(m_answered.begin(), m_answered.end(), h) != m_answered.end())
            continue;
        BoxSeen box;
        box.title = WindowText(h);
        box.text = WindowText(::GetDlgItem(h, kMessageBoxTextId));
        box.owner = ::GetWindow(h, GW_OWNER);
        box.shownAt = ::GetTickCount();
        for (HWND c = ::GetWindow(h, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT))
        {
            if (!::IsWindowVisible(c))
                continue;
            const std::string cls = ClassName(c);
            if (cls == "Button")
                box.buttons.push_back(::GetDlgCtrlID(c));
            if (cls == "Static" && (::GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                ::SendMessageA(c, STM_GETICON, 0, 0) != 0)
                box.hasIcon = true;
        }
        // A box with a Yes button gets m_yesNo, which is No unless the test chose otherwise; other
        // boxes get OK.
        const bool yesNo = std::find(box.buttons.begin(), box.buttons.end(), IDYES) != box.buttons.end();
        m_boxes.push_back(box);
        m_answered.push_back(h);
        ::PostMessageA(h, WM_COMMAND, static_cast<WPARAM>(yesNo ? m_yesNo : IDOK), 0);
    }
    return any;
}

void UiDriver::Tick()
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, 32 ms.
    if (::GetTickCount() - m_start > m_timeoutMs)
    {
        // Later ticks come here again and run no more steps, so a dialog opened after the timeout
        // is ended as well.
        m_timedOut = true;
        ::EnumThreadWindows(::GetCurrentThreadId(), &EndAnyDialog, 0);
        return;
    }
    // AnswerBoxes must come first in the condition: a step may itself enter a modal loop, and
    // boxes there still need answers while m_inStep keeps the step from being entered twice.
    if (AnswerBoxes() || m_inStep || m_next >= m_steps.size())
        return;
    m_inStep = true;
    const bool done = m_steps[m_next]();
    m_inStep = false;
    if (done)
        ++m_next;
}

BarRecorder::BarRecorder()
{
    g_pRecorder = this;
    m_hook = ::SetWindowsHookExA(WH_CBT, &BarRecorder::OnCbt, nullptr, ::GetCurrentThreadId());
}

BarRecorder::~BarRecorder()
{
    if (m_hook != nullptr)
        ::UnhookWindowsHookEx(m_hook);
    // BarProc finds a bar's old procedure through g_pRecorder, so bars that still exist get theirs
    // back before the pointer is cleared.
    for (const auto& bar : m_bars)
    {
        if (::IsWindow(bar.first))
            ::SetWindowLongPtrA(bar.first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bar.second));
    }
    g_pRecorder = nullptr;
}

LRESULT CALLBACK BarRecorder::OnCbt(int nCode, WPARAM wParam, LPARAM lParam)
{
    // The hook is called before the new window gets its first message, so a bar subclassed here
    // misses none.
    if (nCode == HCBT_CREATEWND && g_pRecorder != nullptr)
    {
        HWND h = reinterpret_cast<HWND>(wParam);
        if (ClassName(h) == "msctls_progress32")
        {
            auto old = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarRecorder::BarProc)));
            g_pRecorder->m_bars.emplace_back(h, old);
        }
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

LRESULT CALLBACK BarRecorder::BarProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC old = nullptr;
    if (g_pRecorder != nullptr)
    {
        for (const auto& bar : g_pRecorder->m_bars)
        {
            if (bar.first == hWnd)
                old = bar.second;
        }
        // PBM_SETRANGE packs both bounds into lParam as 16-bit halves, while PBM_SETRANGE32 passes
        // them in wParam and lParam. The message is kept with the change, so the two forms do not
        // compare equal.
        if (msg == PBM_SETRANGE)
            g_pRecorder->m_changes.push_back(Range(::GetDlgCtrlID(hWnd), LOWORD(lParam), HIWORD(lParam)));
        else if (msg == PBM_SETRANGE32)
            g_pRecorder->m_changes.push_back(
                Change{::GetDlgCtrlID(hWnd), PBM_SETRANGE32, static_cast<int>(wParam), static_cast<int>(lParam)});
        else if (msg == PBM_SETPOS)
            g_pRecorder->m_changes.push_back(Pos(::GetDlgCtrlID(hWnd), static_cast<int>(wParam)));
    }
    return old != nullptr ? ::CallWindowProcA(old, hWnd, msg, wParam, lParam) : ::DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Text for failure messages: a total bar given the range 0 to 3 and then position 1 reads
// "total[0..3] total=1 ".
std::string Describe(const std::vector<BarRecorder::Change>& changes)
{
    std::ostringstream os;
    for (const BarRecorder::Change& c : changes)
    {
        os << (c.id == IDC_PROGRESS_TOTAL ? "total" : c.id == IDC_PROGRESS_STEP ? "step" : "?");
        if (c.msg == PBM_SETPOS)
            os << "=" << c.a << " ";
        else
            os << "[" << c.a << ".." << c.b << (c.msg == PBM_SETRANGE32 ? "]32 " : "] ");
    }
    return os.str();
}

ScratchOutputFolder::ScratchOutputFolder(bool present)
{
    // Drops the terminator and the trailing backslash: 13 bytes less 2 leave the 11 characters of
    // "C:\DizodOda".
    const std::string folder(kFolder, sizeof kFolder - 2);
    if (::GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
    {
        char saved[64];
        std::snprintf(saved, sizeof saved, "C:\\DizodOda.saved-%lu", static_cast<unsigned long>(::GetCurrentProcessId()));
        if (::MoveFileA(folder.c_str(), saved))
            m_saved = saved;
        else
            RemoveOutput();
    }
    if (present)
        ::CreateDirectoryA(folder.c_str(), nullptr);
}

ScratchOutputFolder::~ScratchOutputFolder()
{
    // The test's folder has to go first, because MoveFileA does not move a directory onto a name
    // that exists.
    RemoveOutput();
    if (!m_saved.empty())
        ::MoveFileA(m_saved.c_str(), std::string(kFolder, sizeof kFolder - 2).c_str());
}

void ScratchOutputFolder::RemoveOutput()
{
    for (const std::string& name : Files())
        ::DeleteFileA(File(name).c_str());
    ::RemoveDirectoryA(std::string(kFolder, sizeof kFolder - 2).c_str());
}

bool ScratchOutputFolder::Exists()
{
    const DWORD attr = ::GetFileAttributesA(kFolder);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ScratchOutputFolder::Files()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE find = ::FindFirstFileA((std::string(kFolder) + "*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        // This also leaves out "." and "..", which are listed as directories.
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(fd.cFileName);
    } while (::FindNextFileA(find, &fd));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

ULONGLONG ScratchOutputFolder::Identity()
{
    // Access 0 is enough to query the identity, and FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFileA open a directory.
    HANDLE h = ::CreateFileA(kFolder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    const BOOL ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    return ok ? (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

// Loading a module that is already in the process returns the same one with its reference count
// raised, so the counters read here are those the CQorLib uses. The destructor gives that
// reference back.
LibraryProbe::LibraryProbe(const std::string& folder)
    : m_module(::LoadLibraryA((folder + "\\QORLib.dll").c_str()))
{
    if (m_module == nullptr)
        return;
    m_count = ::GetProcAddress(m_module, "QorTest_GetCallCount");
    m_last = ::GetProcAddress(m_module, "QorTest_GetLastCall");
    m_busy = ::GetProcAddress(m_module, "QorTest_GetBusyCount");
    m_reset = ::GetProcAddress(m_module, "QorTest_Reset");
}

LibraryProbe::~LibraryProbe()
{
    if (m_module != nullptr)
        ::FreeLibrary(m_module);
}

// Check this before calling the other methods: they call through these pointers without a test.
bool LibraryProbe::Ok() const { return m_count && m_last && m_busy && m_reset; }

LONG LibraryProbe::Calls(const char* entry) const
{
    return reinterpret_cast<QorTest_GetCallCount_Fn>(reinterpret_cast<void (*)()>(m_count))(entry);
}

std::string LibraryProbe::LastName() const
{
    QorTestCall call = {};
    if (!reinterpret_cast<QorTest_GetLastCall_Fn>(reinterpret_cast<void (*)()>(m_last))(&call))
        return std::string();
    return call.szText;
}

LONG LibraryProbe::Busy() const
{
    return reinterpret_cast<QorTest_GetBusyCount_Fn>(reinterpret_cast<void (*)()>(m_busy))();
}

void LibraryProbe::Reset() const { reinterpret_cast<QorTest_Reset_Fn>(reinterpret_cast<void (*)()>(m_reset))(); }

ShellRecorder::ShellRecorder()
{
    // The list is global and outlives the recorder, so calls of an earlier one are dropped here.
    g_shellCalls.clear();
    AVIProgress::s_pfnShellExecute = &RecordShellCall;
}

ShellRecorder::~ShellRecorder() { AVIProgress::s_pfnShellExecute = &::ShellExecuteA; }

const std::vector<ShellCall>& ShellRecorder::Calls() const { return g_shellCalls; }

}  // namespace exporttest
