// Window timers as a dialog relies on them to follow work done on another thread: WM_TIMER with
// the timer's id until KillTimer, and none once the window is gone.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

#include "gui_helpers/gui_fixture.h"
#include "platform/framework.h"
#include "platform/seams.h"

namespace twinseam_test {
namespace {

constexpr UINT kTimerTemplate = 61201;

class TimerDialog : public CDialog {
public:
    // The base class gets just the id; the template is registered in the body, in time for Create.
    // It has no controls, as the tests need nothing but a window.
    TimerDialog() : CDialog(kTimerTemplate) {
        RegisterTestTemplate(DialogTemplate{kTimerTemplate,
                                            "timers",
                                            WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                            0,
                                            0,
                                            0,
                                            100,
                                            60,
                                            0,
                                            "ＭＳ Ｐゴシック",
                                            9,
                                            {}});
    }
    // Reached through ON_WM_TIMER in the message map. The id is recorded before a possible
    // KillTimer, so the tick that kills its timer still counts.
    void OnTimer(UINT_PTR id) {
        ticks.push_back(id);
        if (killOnTick) {
            KillTimer(id);
        }
    }
    std::vector<UINT_PTR> ticks;
    bool killOnTick = false;

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TimerDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

// Runs the event loop for about ms milliseconds.
void RunEventsFor(int ms) {
    // Checks the clock only between passes, so a slow pass can make it run longer than ms.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        ProcessEvents();
    }
}

// Runs the event loop until done() or about two seconds have passed.
template <class Done>
bool RunEventsUntil(const Done& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) {
        ProcessEvents();
    }
    // Asks once more, so a condition met in the last pass counts and a timeout gives false.
    return done();
}

TEST(WindowTimer, TicksWithItsIdUntilKilled) {
    EnsureApplication();
    TimerDialog dlg;
    EXPECT_EQ(dlg.SetTimer(7, 5), UINT_PTR{0}) << "no window, no timer";
    dlg.Create(kTimerTemplate);
    ASSERT_NE(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.SetTimer(7, 5), UINT_PTR{7});
    EXPECT_EQ(dlg.SetTimer(9, 5), UINT_PTR{9});
    // Six ticks of both timers together, each due every 5 ms.
    ASSERT_TRUE(RunEventsUntil([&] { return dlg.ticks.size() >= 6; }));
    for (UINT_PTR id : dlg.ticks) {
        EXPECT_TRUE(id == 7 || id == 9) << id;
    }
    EXPECT_TRUE(dlg.KillTimer(7));
    EXPECT_FALSE(dlg.KillTimer(7)) << "a timer is killed once";
    EXPECT_FALSE(dlg.KillTimer(8)) << "no such timer";
    // Drops the ticks timer 7 made while it was alive; otherwise the loop below would find its id.
    dlg.ticks.clear();
    // Sixty milliseconds cover about twelve periods, but the check asks for just one tick, as
    // timers may run late.
    RunEventsFor(60);
    EXPECT_FALSE(dlg.ticks.empty());
    for (UINT_PTR id : dlg.ticks) {
        EXPECT_EQ(id, UINT_PTR{9});
    }
    dlg.DestroyWindow();
}

TEST(WindowTimer, KilledInsideItsOwnTickAndGoneWithTheWindow) {
    EnsureApplication();
    TimerDialog dlg;
    dlg.Create(kTimerTemplate);
    dlg.killOnTick = true;
    dlg.SetTimer(3, 5);
    ASSERT_TRUE(RunEventsUntil([&] { return !dlg.ticks.empty(); }));
    // Leaves time for about twelve more ticks, so a timer that survived its KillTimer would show
    // up as a second 3.
    RunEventsFor(60);
    EXPECT_EQ(dlg.ticks, std::vector<UINT_PTR>{3}) << "killed in its tick, it ticks no more";

    // With this off, the handler cannot end timer 4, so destroying the window is what has to stop
    // it. No events run between SetTimer and DestroyWindow.
    dlg.killOnTick = false;
    dlg.ticks.clear();
    dlg.SetTimer(4, 5);
    dlg.DestroyWindow();
    RunEventsFor(60);
    EXPECT_TRUE(dlg.ticks.empty()) << "a destroyed window gets no WM_TIMER";
    EXPECT_FALSE(dlg.KillTimer(4));
}

}  // namespace
}  // namespace twinseam_test
