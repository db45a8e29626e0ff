/*
 * Runs a modal dialog unattended by working from a 50 ms timer that fires inside the dialog's own
 * message loop. Steps are queued with Then before Run, which blocks in DoModal until the dialog
 * closes. Each tick checks the timeout first, then records and answers open message boxes, and
 * only when there are none runs the next step; once the steps are used up it cancels the dialog.
 * The active driver is held in one global pointer, so runs must not overlap.
 */
#include "ModalDriver.h"

#include <algorithm>

namespace qorui {

namespace {

// The timer callback receives no user pointer, so the driver is reached through this; it is null
// outside Run.
ModalDriver* g_pDriver = nullptr;

const int kMessageBoxTextId = 0xFFFF;

struct DialogSearch
{
    HWND except;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND h, LPARAM lp)
{
    DialogSearch* search = reinterpret_cast<DialogSearch*>(lp);
    if (h != search->except && ::IsWindowVisible(h) && ClassName(h) == "#32770")
        search->found.push_back(h);
    return TRUE;
}

}  // namespace

std::string WindowText(HWND hWnd)
{
    const int n = ::GetWindowTextLengthA(hWnd);
    // One extra char takes the terminator GetWindowTextA writes: a 5-char title needs 6, and the
    // resize below cuts it back to 5.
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

RECT PlaceIn(HWND hChild, HWND hParent)
{
    RECT rc = {};
    ::GetWindowRect(hChild, &rc);
    POINT tl = {rc.left, rc.top};
    POINT br = {rc.right, rc.bottom};
    ::ScreenToClient(hParent, &tl);
    ::ScreenToClient(hParent, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

std::vector<HWND> ThreadDialogs(HWND hExcept)
{
    DialogSearch search{hExcept, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> Children(HWND hParent)
{
    std::vector<HWND> children;
    for (HWND h = ::GetWindow(hParent, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        children.push_back(h);
    return children;
}

ModalDriver& ModalDriver::Then(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

INT_PTR ModalDriver::Run(CDialog& dialog)
{
    m_pDialog = &dialog;
    m_start = ::GetTickCount();
    g_pDriver = this;
    // With a null window the system picks the timer id, so the returned value is what KillTimer
    // needs.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &ModalDriver::OnTick);
    const INT_PTR result = dialog.DoModal();
    ::KillTimer(nullptr, timer);
    g_pDriver = nullptr;
    m_pDialog = nullptr;
    return result;
}

void CALLBACK ModalDriver::OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_pDriver != nullptr)
        g_pDriver->Tick();
}

bool ModalDriver::AnswerMessageBoxes()
{
    bool any = false;
    for (HWND h : ThreadDialogs(m_pDialog->m_hWnd))
    {
        if (::GetDlgItem(h, kMessageBoxTextId) == nullptr)
            continue;
        // Set before the duplicate check, so a box already answered but not yet gone still holds
        // back the next step.
        any = true;
        if (std::find(m_answered.begin(), m_answered.end(), h) != m_answered.end())
            continue;
        MessageBoxSeen box;
        box.title = WindowText(h);
        box.text = WindowText(::GetDlgItem(h, kMessageBoxTextId));
        box.owner = ::GetWindow(h, GW_OWNER);
        box.dialog = m_pDialog->m_hWnd;
        box.ownerVisible = box.owner != nullptr && ::IsWindowVisible(box.owner);
        for (HWND c : Children(h))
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
        if (m_boxes.empty())
            m_visibleAtFirstBox = m_pDialog->m_hWnd != nullptr && ::IsWindowVisible(m_pDialog->m_hWnd);
        m_boxes.push_back(box);
        m_answered.push_back(h);
        ::PostMessageA(h, WM_COMMAND, IDOK, 0);
    }
    return any;
}

void ModalDriver::Tick()
{
    if (m_pDialog == nullptr)
        return;
    // Unsigned subtraction stays right when the tick count wraps past zero.
    if (::GetTickCount() - m_start > m_timeoutMs)
    {
        if (!m_timedOut)
        {
            m_timedOut = true;
            for (HWND h : ThreadDialogs(m_pDialog->m_hWnd))
                ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
            if (m_pDialog->m_hWnd != nullptr)
                ::PostMessageA(m_pDialog->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    // A step that opens a message box does not return until the box closes, and ticks keep
    // arriving meanwhile. They answer the box, while m_inStep stops them from starting a step
    // inside the running one.
    if (AnswerMessageBoxes() || m_inStep)
        return;
    HWND hDialog = m_pDialog->m_hWnd;
    if (hDialog == nullptr || !::IsWindowVisible(hDialog))
        return;
    if (m_next < m_steps.size())
    {
        m_inStep = true;
        const bool done = m_steps[m_next](hDialog);
        m_inStep = false;
        // A step that returns false is called again on the next tick, so it can wait for a
        // condition.
        if (done)
            ++m_next;
        return;
    }
    if (!m_cancelled)
    {
        m_cancelled = true;
        ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
    }
}

}  // namespace qorui
