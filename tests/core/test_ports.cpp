// SPDX-License-Identifier: GPL-3.0-or-later
// Ports that come and go: which device is the same one, the list the user
// picks from as the system's ports change, and a lost port waited for and
// opened again, on a fake device and a list the test changes, as the
// front-end's watch of the system would tell it.
#include "FakeDevice.h"
#include "LinkSettings.h"
#include "MemoryFileStore.h"
#include "PortIdentity.h"
#include "Session.h"
#include "TestPlatform.h"
#include "WindowModel.h"
#include "WindowTexts.h"

#include <doctest/doctest.h>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
// Drives a Session, and at the end a WindowModel, through ports that vanish, return or are
// swapped, without real hardware or real time. Fixture stores the settings first, then builds the
// session that reads them, and acts as its observer, recording failures, list changes and link
// states. A test changes the port list and notifies the session, or breaks the fake device, then
// moves the clock from deadline to deadline so that retries happen. What came of it is read from
// the device's recorded calls, the settings file and the recorded notices.
const std::string Path = "/home/user/Dvojstopa.ini";
const std::string Port = "/dev/ttyUSB0";

// All of these share one pair of USB ids, so two of them differ by serial number or, when that is
// empty, by location.
ListedPort adapter(const std::string &name, const std::string &serial, const std::string &location = "1-1")
{
    ListedPort port(name, "FT232R USB UART");
    port.usbId = ListedPort::UsbId{0x0403, 0x6001};
    port.serialNumber = serial;
    port.location = location;
    return port;
}

// The session holds this object as its observer and reads listed and clock through lambdas that
// capture this, so a Fixture must stay where it was built. The session is declared after the
// device, store, clock and list it works on, and so is destroyed before them.
struct Fixture : SessionObserver
{
    FakeDevice device;
    MemoryFileStore store;
    int64_t clock = 1000;
    std::vector<ListedPort> listed;
    std::unique_ptr<Session> session;
    // One text for each box the user would see.
    std::vector<std::string> failures;
    int listChanges = 0;
    std::vector<Session::LinkState> states;

    // Without a value for reconnect the stored settings have no such key, which is a different
    // case from a stored false.
    explicit Fixture(std::optional<bool> reconnect = std::nullopt, std::vector<ListedPort> ports = {adapter(Port, "A1")})
        : listed(std::move(ports))
    {
        REQUIRE(LinkSettings(Port, BaudRate::Baud115200, reconnect).write(store, Path));
        store.writes = 0;
        // Both lambdas read the members at each call, so a test changes the list or the time by
        // assigning to them.
        session = std::make_unique<Session>(
            Session::Environment{device, store, Path, [this] { return listed; }, [this] { return clock; }}, *this);
    }

    // The system's list changed to ports, as the front-end's watch says.
    void systemLists(std::vector<ListedPort> ports)
    {
        // The list is replaced before the notice, because the session asks for it through its
        // lambda when told of a change.
        listed = std::move(ports);
        session->portsChanged();
    }
    // The front-end's timer, at each deadline up to ms.
    void runUntil(int64_t ms)
    {
        // timeToDeadline counts from the current clock, so it is asked again after each advance. A
        // deadline falling exactly on ms still runs: from 1000, running until 1000 +
        // ReconnectRetryMs includes a retry due after that interval. The loop ends when nothing is
        // due or the next deadline lies beyond ms.
        for (std::optional<int64_t> due = session->timeToDeadline(); due && clock + *due <= ms;
             due = session->timeToDeadline()) {
            clock += *due;
            static_cast<void>(session->advance());
        }
        // The rest of the time passes without events. An ms before the current clock would turn it
        // back, so callers add to f.clock.
        clock = ms;
    }
    // Counts the recorded calls that begin with "open ", refused openings among them, since the
    // last time the test cleared the calls.
    int opens() const
    {
        int count = 0;
        // rfind from position 0 can match only at the start of the call; the true or false result
        // adds 1 or 0.
        for (const std::string &call : device.calls)
            count += call.rfind("open ", 0) == 0;
        return count;
    }
    // Flattens the entries to text so that order and absence are compared at once, as in
    // "/dev/ttyUSB0 absent".
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const Session::PortEntry &entry : session->portEntries())
            names.push_back(entry.port.name + (entry.absent ? " absent" : ""));
        return names;
    }

    // The bool cannot tell three states apart, so the state is asked of the session: waiting and
    // closed are both not open.
    void linkStateChanged(bool) override { states.push_back(session->linkState()); }
    void redrawDue() override {}
    void linkFailed(const std::string &text) override { failures.push_back(text); }
    void deadlineChanged() override {}
    void portsChanged() override { ++listChanges; }
};

using State = Session::LinkState;
using Names = std::vector<std::string>;
}

TEST_SUITE("ports")
{
    TEST_CASE("the same device: USB ids with serial number, else its place, else its name")
    {
        struct Case
        {
            const char *what;
            ListedPort a;
            ListedPort b;
            bool same;
        };
        // An empty serial number cannot identify the adapter, so these two are told apart by their
        // sockets, 1-1 and 1-2, although name and USB ids are equal.
        ListedPort noSerialHere = adapter(Port, "", "1-1");
        ListedPort noSerialThere = adapter(Port, "", "1-2");
        ListedPort bare(Port);
        ListedPort bareElsewhere("/dev/ttyS0");
        const Case cases[] = {
            {"the same adapter in another socket", adapter(Port, "A1", "1-1"), adapter(Port, "A1", "2-3"), true},
            {"another adapter of the same make", adapter(Port, "A1"), adapter(Port, "B7"), false},
            {"another make with the same serial number",
             adapter(Port, "A1"),
             [] {
                 ListedPort other = adapter(Port, "A1");
                 other.usbId = ListedPort::UsbId{0x10c4, 0xea60};
                 return other;
             }(),
             false},
            {"no serial number: the same socket", noSerialHere, adapter(Port, "", "1-1"), true},
            {"no serial number: another socket", noSerialHere, noSerialThere, false},
            {"nothing known but the name: the name", bare, ListedPort(Port), true},
            {"nothing known but the name: another name", bare, bareElsewhere, false},
        };
        for (const Case &c : cases) {
            CAPTURE(c.what);
            CHECK((PortIdentity::of(c.a) == PortIdentity::of(c.b)) == c.same);
        }
        // A port listed with nothing but its name has the same identity as one made from the name
        // alone, so a name from the settings can match it.
        CHECK(PortIdentity::of(bare) == PortIdentity::ofName(Port));
        CHECK(PortIdentity::of(adapter(Port, "A1")).kind == PortIdentity::Kind::Usb);
        CHECK(PortIdentity::of(noSerialHere).kind == PortIdentity::Kind::Location);

        // As the selector matches: the exact name first, then any case.
        const std::vector<ListedPort> ports{ListedPort("com3"), ListedPort("COM3"), ListedPort("COM4")};
        // The entry "com3" comes earlier and would match if case were ignored at once; the exact
        // spelling has to win. The result points into the vector passed in.
        CHECK(findListedPort(ports, "COM3") == &ports[1]);
        CHECK(findListedPort(ports, "Com4") == &ports[2]);
        CHECK(findListedPort(ports, "COM5") == nullptr);
    }

    TEST_CASE("the list follows the system; the chosen port that went stays, marked absent")
    {
        Fixture f;
        CHECK(f.entries() == Names{Port});
        f.systemLists({adapter(Port, "A1"), ListedPort("/dev/ttyACM0")});
        // One change of the system's list gives one notice.
        CHECK(f.listChanges == 1);
        CHECK(f.entries() == Names{Port, "/dev/ttyACM0"});

        // Gone while chosen: kept, with what the system said of it.
        f.systemLists({ListedPort("/dev/ttyACM0")});
        // The absent port goes behind those present, which is why the next check finds it with
        // back().
        CHECK(f.entries() == Names{"/dev/ttyACM0", Port + " absent"});
        CHECK(f.session->portEntries().back().port.serialNumber == "A1");
        // Opening it says what opening a missing port says.
        f.device.openError = ENOENT;
        CHECK_FALSE(f.session->toggleLink());
        CHECK(f.session->errorString() == "Unable to open com port (win error code: " + std::to_string(ENOENT) + ")");
        // Back: listed as ever.
        f.systemLists({adapter(Port, "A1"), ListedPort("/dev/ttyACM0")});
        CHECK(f.entries() == Names{Port, "/dev/ttyACM0"});

        // Gone, then another port chosen: the absent one leaves the list.
        f.systemLists({ListedPort("/dev/ttyACM0")});
        // The choice succeeds although the fake device still refuses to open.
        CHECK(f.session->choosePort("/dev/ttyACM0"));
        CHECK(f.entries() == Names{"/dev/ttyACM0"});

        // A stored port the system never listed is not added.
        Fixture unlisted(std::nullopt, {});
        // A port becomes absent only after it has been listed; a name known from the settings
        // alone has nothing to show.
        CHECK(unlisted.entries().empty());
        unlisted.systemLists({ListedPort("/dev/ttyACM0")});
        CHECK(unlisted.entries() == Names{"/dev/ttyACM0"});
    }

    TEST_CASE("the reconnect's key is written only once the user turned it on, and never opens at the start")
    {
        Fixture f;
        CHECK_FALSE(f.session->reconnects());
        CHECK(f.session->closeLinkAndSaveSettings());
        CHECK(f.store.files[Path].find("Reconnect") == std::string::npos);
        // The value has three states: no key, off and on. Saving with the reconnect never touched
        // must keep the first.
        CHECK_FALSE(LinkSettings::read(f.store, Path).reconnect.has_value());

        REQUIRE(f.session->toggleLink());
        CHECK(f.session->setReconnect(true));
        CHECK(f.session->isLinkOpen()); // the choice keeps the link as it is
        // The file is already written when setReconnect returns, before the link is closed or the
        // settings saved.
        CHECK(f.store.files[Path] == "[Serial]\nCom=/dev/ttyUSB0\nBaudRate=115200\nReconnect=1\n");
        CHECK(f.session->setReconnect(false));
        // Turning it off again leaves the key in the file with a false value instead of removing
        // it.
        CHECK(LinkSettings::read(f.store, Path).reconnect == std::optional<bool>(false));

        // Kept from run to run; the link starts closed all the same.
        Fixture on(true);
        CHECK(on.session->reconnects());
        CHECK(on.session->linkState() == State::Closed);
        CHECK(on.device.calls.empty());
        // Choosing a speed writes the settings again, and the reconnect has to be carried along.
        CHECK(on.session->chooseBaudRate(BaudRate::Baud9600));
        CHECK(LinkSettings::read(on.store, Path).reconnect == std::optional<bool>(true));

        // A key of another value is off, and written back as off.
        Fixture odd;
        odd.store.files[Path] = "[Serial]\r\nCom=COM1\r\nReconnect=yes\r\n";
        // The fixture's own session read the earlier settings when it was built, so a second one
        // is made to read the altered file.
        Session again({odd.device, odd.store, Path, {}, [] { return int64_t(0); }}, odd);
        CHECK_FALSE(again.reconnects());
        CHECK(again.closeLinkAndSaveSettings());
        // Here the key was in the file, so it is written back as false; in the first fixture it
        // was missing and stayed missing.
        CHECK(LinkSettings::read(odd.store, Path).reconnect == std::optional<bool>(false));

        // A write that fails keeps the choice, and says why.
        Fixture full;
        // Set after the fixture is built, whose constructor needs a write that succeeds.
        full.store.writable = false;
        CHECK_FALSE(full.session->setReconnect(true));
        CHECK(full.session->errorString() == "Unable to write to " + Path);
        CHECK(full.session->reconnects());
    }

    TEST_CASE("a lost port: one box when the reconnect is off, a wait and the same device again when on")
    {
        // How the port goes, and what comes back under its name.
        enum class Loss { Unplugged, ReadFails };
        // Same and Busy bring back the same adapter in the same socket, SameElsewhere the same
        // serial number in another one, and Other a different serial number under the old name.
        // None changes nothing.
        enum class Return { Same, SameElsewhere, Other, Busy, None };
        struct Case
        {
            const char *what;
            bool reconnect;
            Loss loss;
            Return back;
            // After the return, and ReconnectRetryMs after that.
            State state;
            int opensAfter; // openings since the loss
        };
        // The number of openings tells the paths apart. Back and free takes one; a busy port takes
        // two, one when the list changes and one at the retry ReconnectRetryMs later. A stranger
        // under the old name is never opened, so it takes none.
        const Case cases[] = {
            {"off, unplugged", false, Loss::Unplugged, Return::Same, State::Closed, 0},
            {"off, the read failed", false, Loss::ReadFails, Return::Same, State::Closed, 0},
            {"on, unplugged and back", true, Loss::Unplugged, Return::Same, State::Open, 1},
            {"on, back in another socket", true, Loss::Unplugged, Return::SameElsewhere, State::Open, 1},
            {"on, the read failed and back", true, Loss::ReadFails, Return::Same, State::Open, 1},
            {"on, another adapter takes the name", true, Loss::Unplugged, Return::Other, State::Waiting, 0},
            {"on, back but held by another program", true, Loss::Unplugged, Return::Busy, State::Waiting, 2},
            {"on, not back", true, Loss::Unplugged, Return::None, State::Waiting, 0},
        };
        for (const Case &c : cases) {
            CAPTURE(c.what);
            Fixture f(c.reconnect);
            REQUIRE(f.session->toggleLink());
            f.device.deliver({1, 2, 3});
            const int opensBefore = f.opens();
            // This is the number of all calls so far; one more after the loss can then only be the
            // release of the port.
            const size_t closesBefore = f.device.calls.size();

            if (c.loss == Loss::Unplugged)
                f.systemLists({});
            else
                f.device.breakDown(EIO);
            // Released at once, in either case.
            CHECK_FALSE(f.device.isOpen);
            CHECK(f.device.calls.size() == closesBefore + 1);
            // With the reconnect on nothing is reported, as the wait takes the place of the box.
            // With it off there is one text, and it depends on how the loss was noticed: by the
            // list or by the failed read.
            const std::vector<std::string> expected
                = c.reconnect ? std::vector<std::string>{}
                : c.loss == Loss::Unplugged ? std::vector<std::string>{WindowTexts::portGoneText(Port)}
                                            : std::vector<std::string>{"ReadFile function failed (win error code: " + std::to_string(EIO) + ")"};
            CHECK(f.failures == expected);
            CHECK(f.session->linkState() == (c.reconnect ? State::Waiting : State::Closed));
            // The device's own report of the loss, coming later, says nothing more.
            f.device.breakDown(EIO);
            // After a failed read the port is still listed. It is taken off now, so that its
            // return below is a change of the list.
            if (c.loss == Loss::ReadFails)
                f.systemLists({});

            // Cleared so that opens() counts from the loss and the calls compared below are those
            // of the new opening alone.
            f.device.calls.clear();
            f.device.lineSpeed.reset();
            f.device.dtr.reset();
            f.device.rts.reset();
            // Set before the list changes, because the return itself already sets off the first
            // try.
            if (c.back == Return::Busy)
                f.device.openError = EBUSY;
            if (c.back == Return::Same)
                f.systemLists({adapter(Port, "A1")});
            else if (c.back == Return::SameElsewhere)
                f.systemLists({adapter(Port, "A1", "3-2")});
            else if (c.back == Return::Other)
                f.systemLists({adapter(Port, "B7")});
            else if (c.back == Return::Busy)
                f.systemLists({adapter(Port, "A1")});
            f.runUntil(f.clock + Session::ReconnectRetryMs);
            CHECK(f.session->linkState() == c.state);
            CHECK(f.opens() == c.opensAfter);
            CHECK(f.failures == expected); // never a second box, never one per try
            (void)opensBefore;
            if (c.state == State::Open) {
                // As at any opening: the speed in force, DTR on, RTS off.
                CHECK(f.device.calls == std::vector<std::string>{"open " + Port, "line 115200", "dtr 1", "rts 0"});
                // The bytes after the gap follow those before it, the gap marked.
                f.device.deliver({4, 5});
                // Three bytes before the loss and two after it make five, with nothing put in for
                // the time between.
                CHECK(f.session->history().ring(1).count() == 5);
                REQUIRE(f.session->history().gaps().size() == 1);
                // The gap lies before sample 3 of channel 1, the first to arrive after the
                // reopening; channel 2 had no samples, so its index is 0.
                CHECK(f.session->history().gaps()[0].index == std::array<int64_t, 2>{3, 0});
            } else {
                CHECK(f.session->history().gaps().empty());
            }
            if (c.back == Return::Busy) {
                // Taken once the other program lets it go, at the next try.
                f.device.openError = 0;
                f.runUntil(f.clock + Session::ReconnectRetryMs);
                CHECK(f.session->linkState() == State::Open);
            }
            if (c.back == Return::None || c.back == Return::Other) {
                // Nothing is tried while the device is not there.
                CHECK_FALSE(f.session->timeToDeadline().has_value());
            }
        }
    }

    TEST_CASE("a wait ends at the button, a choice, the reconnect turned off, or a recording opened")
    {
        struct Case
        {
            const char *what;
            // A plain function pointer, so the lambdas capture nothing and work on the session
            // passed in.
            void (*end)(Session &);
        };
        const Case cases[] = {
            {"the button", [](Session &s) { CHECK(s.toggleLink()); }},
            {"a port chosen", [](Session &s) { CHECK(s.choosePort(Port)); }},
            {"a speed chosen", [](Session &s) { CHECK(s.chooseBaudRate(BaudRate::Baud9600)); }},
            {"the reconnect off", [](Session &s) { CHECK(s.setReconnect(false)); }},
            {"a recording opened", [](Session &s) { CHECK(s.stopLiveInput()); }},
            {"the window closed", [](Session &s) { CHECK(s.closeLinkAndSaveSettings()); }},
        };
        for (const Case &c : cases) {
            CAPTURE(c.what);
            Fixture f(true);
            REQUIRE(f.session->toggleLink());
            f.systemLists({});
            REQUIRE(f.session->linkState() == State::Waiting);
            c.end(*f.session);
            CHECK(f.session->linkState() == State::Closed);
            // The observer must have been told of the end too, or the window would go on showing
            // the wait.
            CHECK(f.states.back() == State::Closed);
            f.device.calls.clear();
            // The very return that would reopen the port in a wait, followed by ten retry
            // intervals: neither the list nor the timer may touch the device.
            f.systemLists({adapter(Port, "A1")});
            f.runUntil(f.clock + 10 * Session::ReconnectRetryMs);
            CHECK(f.device.calls.empty());
            CHECK(f.failures.empty());
        }
    }

    TEST_CASE("a port the system does not list is tried again by its name while waited for")
    {
        // With an empty list no return can be noticed through a change of it, so the session has
        // to keep trying on the timer.
        Fixture f(true, {});
        f.session->setReconnect(true);
        REQUIRE(f.session->toggleLink());
        f.device.breakDown(EIO);
        CHECK(f.session->linkState() == State::Waiting);
        f.device.openError = ENOENT;
        f.runUntil(f.clock + 3 * Session::ReconnectRetryMs);
        // One opening by the user and one for each of the three intervals; the loss itself sets
        // off no immediate try.
        CHECK(f.opens() == 1 + 3);
        f.device.openError = 0;
        f.runUntil(f.clock + Session::ReconnectRetryMs);
        CHECK(f.session->linkState() == State::Open);
        CHECK(f.failures.empty());
    }

    TEST_CASE("the indicator and the button show the wait; the window hears the list change")
    {
        // Counts the two notices this test looks at and ignores the others.
        struct Window : WindowModelObserver
        {
            int listChanges = 0;
            int linkChanges = 0;
            void linkChanged() override { ++linkChanges; }
            void pointsChanged() override {}
            void frozenChanged() override {}
            void menuChanged() override {}
            void linkFailed(const std::string &) override {}
            void deadlineChanged() override {}
            void portsChanged() override { ++listChanges; }
        } window;
        FakeDevice device;
        MemoryFileStore store;
        TestPlatform platform;
        std::vector<ListedPort> listed{adapter(Port, "A1")};
        REQUIRE(LinkSettings(Port, BaudRate::Baud9600, true).write(store, Path));
        // The clock stands at 0, so time plays no part here: the states change through the button
        // and the list alone. The list is captured by reference, which lets the test empty it
        // below.
        WindowModel model({device, store, Path, [&listed] { return listed; }, [] { return int64_t(0); }}, platform, window);

        const auto shows = [&model](Rgb color, const char *name, const char *button) {
            CHECK(model.linkColor() == color);
            // Wrapped in std::string so that the texts are compared and not the addresses of the
            // characters.
            CHECK(std::string(model.linkName()) == name);
            CHECK(std::string(model.connectText()) == button);
        };
        shows(WindowModel::LinkClosedColor, WindowTexts::LinkClosed, WindowTexts::Connect);
        REQUIRE(model.session().toggleLink());
        shows(WindowModel::LinkOpenColor, WindowTexts::LinkOpen, WindowTexts::Disconnect);
        // Taken after the opening, which may have sent notices of its own. The check below asks
        // for more than this and not for an exact number.
        const int linkChanges = window.linkChanges;
        listed.clear();
        model.session().portsChanged();
        CHECK(window.listChanges == 1);
        CHECK(window.linkChanges > linkChanges);
        shows(WindowModel::LinkWaitingColor, WindowTexts::LinkWaiting, WindowTexts::Cancel);
        // During a wait the button cancels: the same call that opens a closed link and closes an
        // open one ends the wait.
        CHECK(model.session().toggleLink());
        shows(WindowModel::LinkClosedColor, WindowTexts::LinkClosed, WindowTexts::Connect);
    }
}
