// The navigator's list of open pages: what the page stack is told to push and pop, which pages
// leave together, and how each opening's state hears of its end.
#include "ui/navigator.h"
#include "ui/page_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace morvane;

namespace {

using Page = Navigator::Page;

// A page state that can close itself, as a page does on its own result.
class TestPage : public PageState {
public:
    using PageState::PageState;
    using PageState::close;
};

// The navigator with the home screen as its root, and what it told the page stack.
struct Fixture {
    Navigator nav;
    QSignalSpy pops{&nav, &Navigator::popRequested};
    QList<Page> closed;

    Fixture() {
        nav.replaceRoot(Page::Home);
        QObject::connect(&nav, &Navigator::closed, &nav,
                         [this](Page page, PageState*) { closed.append(page); });
        for (const Page page : {Page::Settings, Page::About, Page::Login, Page::Register})
            nav.setStateMaker(page, [this] { return new TestPage(nav); });
    }
    TestPage* open(Page page) { return static_cast<TestPage*>(nav.open(page)); }
    QList<Page> pages() const {
        QList<Page> out;
        for (const Navigator::OpenPage& open : nav.pages())
            out.append(open.page);
        return out;
    }
    QList<int> popCounts() const {
        QList<int> counts;
        for (const QList<QVariant>& arguments : pops)
            counts.append(arguments.first().toInt());
        return counts;
    }
};

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT

private slots:
    // Back takes the top page off, one at a time; with only the root left it does nothing.
    void backLeavesTheTopPage() {
        Fixture f;
        QSignalSpy homeOnTop(&f.nav, &Navigator::homeOnTopChanged);
        TestPage* settings = f.open(Page::Settings);
        f.open(Page::About);
        QSignalSpy settingsDone(settings, &PageState::finished);
        QCOMPARE(f.nav.depth(), 2);
        QVERIFY(!f.nav.homeOnTop());
        f.nav.back();
        QCOMPARE(f.pages(), QList<Page>{Page::Settings});
        QCOMPARE(settingsDone.size(), 0);
        f.nav.back();
        f.nav.back();
        QCOMPARE(f.popCounts(), (QList<int>{1, 1}));
        QCOMPARE(f.closed, (QList<Page>{Page::About, Page::Settings}));
        QCOMPARE(settingsDone.size(), 1);
        QCOMPARE(settingsDone.first().first().toBool(), false);
        QVERIFY(f.nav.homeOnTop());
        QCOMPARE(homeOnTop.size(), 2);
    }

    // A page that closes while another lies over it stays (and is drawn) until it is uncovered,
    // then leaves with the page over it: one pop of both, reported top first. Its state has
    // finished at once, with its result.
    void pageClosedWhileCoveredLeavesOnceUncovered_data() {
        QTest::addColumn<bool>("topClosesItself");
        QTest::newRow("the user goes back") << false;
        QTest::newRow("the top page closes itself") << true;
    }
    void pageClosedWhileCoveredLeavesOnceUncovered() {
        QFETCH(bool, topClosesItself);
        Fixture f;
        f.open(Page::Settings);
        TestPage* login = f.open(Page::Login);
        TestPage* registration = f.open(Page::Register);
        QSignalSpy loginDone(login, &PageState::finished);
        login->close(true);
        QCOMPARE(loginDone.size(), 1);
        QCOMPARE(loginDone.first().first().toBool(), true);
        QVERIFY(!login->isOpen());
        QCOMPARE(f.pages(), (QList<Page>{Page::Settings, Page::Login, Page::Register}));
        QVERIFY(f.pops.isEmpty());
        QVERIFY(f.closed.isEmpty());

        if (topClosesItself)
            registration->close();
        else
            f.nav.back();
        QCOMPARE(f.popCounts(), QList<int>{2});
        QCOMPARE(f.closed, (QList<Page>{Page::Register, Page::Login}));
        QCOMPARE(f.pages(), QList<Page>{Page::Settings});
        QCOMPARE(loginDone.size(), 1); // finished once
        f.nav.back();
        QCOMPARE(f.popCounts(), (QList<int>{2, 1}));
    }

    // A page that waits for the one it opened hears the end only once that one has left: it is
    // on top then, and its own close takes it off at once.
    void waitingPageFindsItselfOnTop() {
        Fixture f;
        TestPage* login = f.open(Page::Login);
        TestPage* registration = f.open(Page::Register);
        QObject::connect(registration, &PageState::finished, login, [&](bool result) {
            QCOMPARE(f.pages(), QList<Page>{Page::Login});
            login->close(result);
        });
        registration->close(true);
        QCOMPARE(f.popCounts(), (QList<int>{1, 1}));
        QCOMPARE(f.closed, (QList<Page>{Page::Register, Page::Login}));
        QVERIFY(f.nav.homeOnTop());
        registration->close(true); // closed already: nothing
        QCOMPARE(f.pops.size(), 2);
    }

    // A new root ends every open page, top first; the page stack replaces itself instead of
    // popping.
    void newRootEndsEveryPage() {
        Navigator nav;
        QSignalSpy replaced(&nav, &Navigator::replaceRootRequested);
        QSignalSpy pops(&nav, &Navigator::popRequested);
        nav.setStateMaker(Page::Settings, [&nav] { return new TestPage(nav); });
        PageState* settings = nav.open(Page::Settings);
        QSignalSpy done(settings, &PageState::finished);
        QVERIFY(!nav.homeOnTop());
        nav.replaceRoot(Page::Home);
        QCOMPARE(replaced.size(), 1);
        QVERIFY(pops.isEmpty());
        QCOMPARE(done.size(), 1);
        QCOMPARE(nav.depth(), 0);
        QVERIFY(nav.homeOnTop());
        QCOMPARE(nav.root(), Page::Home);
    }

    // Each opening of a page gets a fresh state from its maker; a kind without a maker opens
    // nothing; closing an unknown state or null changes nothing.
    void openingsGetFreshStates() {
        Fixture f;
        int made = 0;
        f.nav.setStateMaker(Page::Notifications, [&] {
            ++made;
            return new TestPage(f.nav);
        });
        PageState* first = f.nav.open(Page::Notifications);
        PageState* second = f.nav.open(Page::Notifications);
        QCOMPARE(made, 2);
        QVERIFY(first && second && first != second);
        QCOMPARE(f.nav.open(Page::Privacy), nullptr); // no maker: no page
        TestPage stranger(f.nav);
        f.nav.close(&stranger);
        f.nav.close(nullptr);
        QCOMPARE(f.nav.depth(), 2);
        QVERIFY(f.pops.isEmpty());
    }
};

QTEST_MAIN(NavigatorTest)
#include "tst_navigator.moc"
