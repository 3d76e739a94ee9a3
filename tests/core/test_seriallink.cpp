// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeDevice.h"
#include "SerialLink.h"

#include <doctest/doctest.h>
#include <cerrno>
#include <string>
#include <vector>

namespace {
// Checks SerialLink against a FakeDevice, so no real port is touched. Link owns the device and is
// also the link's listener: a case sets errors or bytes on the device, drives the link, then
// compares two ordered logs, the device's calls and the notices in said. An error has to be set
// before the call that should meet it, which lets a case open the link normally and break only a
// later step. Failure texts are rebuilt by message() from the failed step and the errno value, so
// the exact wording is checked.
std::string message(const char *step, int code)
{
    return std::string(step) + " (win error code: " + std::to_string(code) + ")";
}

// A link on a fake device, with what it said in order and every byte it
// handed on.
struct Link : SerialLinkListener
{
    FakeDevice device;
    // Receives *this before said and bytes are constructed, and is destroyed after them. A notice
    // from its constructor or destructor would therefore reach vectors that do not exist; the last
    // case checks that destruction gives none.
    SerialLink link{device, *this};
    std::vector<std::string> said; // "open", "close", "rx N", and failures as "failed: MESSAGE"
    std::vector<uint8_t> bytes;

    // The link is still closed here, so the name is only kept and the device sees no call.
    explicit Link(const std::string &port = "COM1") { link.setPort(port); }

    void linkOpened() override { said.push_back("open"); }
    void linkClosed() override { said.push_back("close"); }
    // One entry is logged per call, with the size alone, so said shows how the bytes were grouped
    // and where they fell among the other notices, while bytes shows their values.
    void bytesReceived(const uint8_t *data, size_t size) override
    {
        said.push_back("rx " + std::to_string(size));
        bytes.insert(bytes.end(), data, data + size);
    }
    void linkFailed(const std::string &text) override { said.push_back("failed: " + text); }

    // Why opening failed, or an empty text when it opened.
    std::string openError() { return link.setOpen(true) ? std::string() : link.errorString(); }
};

using Said = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
}

TEST_SUITE("serial link")
{
    TEST_CASE("opens with the line and modem lines set, closes, one notice each")
    {
        Link l;
        CHECK(l.link.setOpen(true));
        CHECK(l.link.isOpen());
        CHECK(l.link.setOpen(true)); // already open: nothing
        // This is the whole log after two setOpen(true) calls. Had the second reached the device,
        // its entries would follow here.
        CHECK(l.device.calls == Said{"open COM1", "line 9600", "dtr 1", "rts 0"});
        CHECK(l.link.setOpen(false));
        CHECK_FALSE(l.link.isOpen());
        CHECK(l.link.setOpen(false));
        CHECK(l.said == Said{"open", "close"});
        CHECK_FALSE(l.device.isOpen);
        // The pending bytes are asked for before the purge, because a purge discards what the
        // system still holds.
        CHECK(l.device.calls == Said{"open COM1", "line 9600", "dtr 1", "rts 0", "pending", "purge", "close"});
    }

    TEST_CASE("a port that cannot be opened says the system's code and changes nothing")
    {
        Link l;
        l.device.openError = ENOENT;
        CHECK(l.openError() == message("Unable to open com port", ENOENT));
        CHECK_FALSE(l.link.isOpen());
        CHECK(l.said.empty());
        // No "close" follows, since the device never opened.
        CHECK(l.device.calls == Said{"open COM1"});
    }

    TEST_CASE("every speed runs at its rate, Custom at 9600, also when changed on the open line")
    {
        // Indexed by the enumerator's value, so the table has to keep the order of BaudRate. 9600
        // stands in it twice because Custom runs at that rate too.
        const int32_t bits[BaudRateCount] = {9600, 110, 300, 600, 1200, 2400, 4800, 9600,
                                             14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
        for (int rate = 0; rate < BaudRateCount; ++rate) {
            CAPTURE(rate);
            Link l;
            CHECK(l.link.setBaudRate(BaudRate(rate)));
            CHECK(l.link.setOpen(true));
            CHECK(l.device.lineSpeed == bits[rate]);

            // The second speed must differ from the first, as setting the same speed again does
            // nothing. Rate 3, for example, opens at 600 and moves to 256000, while 256000 itself
            // moves to Custom and so to 9600.
            const bool fastest = BaudRate(rate) == BaudRate::Baud256000;
            CHECK(l.link.setBaudRate(fastest ? BaudRate::Custom : BaudRate::Baud256000));
            CHECK(l.link.isOpen());
            CHECK(l.device.lineSpeed == (fastest ? 9600 : 256000));
        }
    }

    TEST_CASE("a speed is set on an open link and only kept on a closed one")
    {
        Link l;
        CHECK(l.link.setBaudRate(BaudRate::Custom));
        CHECK(l.link.setOpen(true));
        // The one line call comes from the opening; setting the speed on the closed link made
        // none.
        CHECK(l.device.lineCalls == 1);
        CHECK(l.link.setBaudRate(BaudRate::Custom)); // the same: nothing
        CHECK(l.device.lineCalls == 1);
        CHECK(l.link.setBaudRate(BaudRate::Baud115200));
        CHECK(l.device.lineCalls == 2);
        CHECK(l.link.setOpen(false));
        CHECK(l.link.setBaudRate(BaudRate::Baud57600));
        CHECK(l.device.lineCalls == 2);
        CHECK(l.link.baudRate() == BaudRate::Baud57600);
    }

    TEST_CASE("refused line settings close the device again")
    {
        Link l;
        l.device.lineError = EINVAL;
        CHECK(l.openError() == message("SetCommState function failed", EINVAL));
        CHECK_FALSE(l.link.isOpen());
        // The line is set after the device has opened, so a refusal has to undo that opening.
        CHECK_FALSE(l.device.isOpen);
        // Not even a "close" is announced, because the listener was never told of an opening.
        CHECK(l.said.empty());
    }

    TEST_CASE("a speed the open port refuses is kept and the link stays open")
    {
        Link l;
        CHECK(l.link.setOpen(true));
        l.device.lineError = EINVAL;
        CHECK_FALSE(l.link.setBaudRate(BaudRate::Baud128000));
        CHECK(l.link.errorString() == message("SetCommState function failed", EINVAL));
        CHECK(l.link.isOpen());
        CHECK(l.device.isOpen);
        // The refused speed is what baudRate() answers from now on, so it need not match the speed
        // the line really runs at.
        CHECK(l.link.baudRate() == BaudRate::Baud128000);
        CHECK(l.said == Said{"open"});
    }

    // DTR is raised and RTS dropped after the line is set; an opening whose
    // modem line fails is closed again, unseen.
    TEST_CASE("a modem line that cannot be set closes the opening again")
    {
        struct Case
        {
            const char *name;
            int dtrError;
            int rtsError;
            Said calls;
        };
        // Both cases end in the same text, so only the call log tells them apart: when DTR fails,
        // RTS is not tried at all.
        const Case cases[] = {
            {"DTR failed", EIO, 0, {"open COM1", "line 9600", "dtr 1", "close"}},
            {"RTS failed", 0, EIO, {"open COM1", "line 9600", "dtr 1", "rts 0", "close"}},
        };
        for (const Case &c : cases) {
            CAPTURE(c.name);
            Link l;
            l.device.dtrError = c.dtrError;
            l.device.rtsError = c.rtsError;
            CHECK(l.openError() == message("EscapeCommFunction function failed", EIO));
            CHECK_FALSE(l.link.isOpen());
            CHECK_FALSE(l.device.isOpen);
            CHECK(l.said.empty());
            CHECK(l.device.calls == c.calls);

            // The same link is used again, which shows that a failed opening leaves no state
            // behind that would block the next one.
            l.device.dtrError = l.device.rtsError = 0;
            CHECK(l.link.setOpen(true)); // the next press opens it
            CHECK(l.said == Said{"open"});
        }
    }

    TEST_CASE("a close whose purge fails still releases the device and says why")
    {
        Link l;
        CHECK(l.link.setOpen(true));
        l.device.purgeError = EIO;
        // A false from setOpen(false) means that a step of closing failed, not that the link is
        // still open.
        CHECK_FALSE(l.link.setOpen(false));
        CHECK(l.link.errorString() == message("PurgeComm function failed", EIO));
        CHECK_FALSE(l.link.isOpen());
        CHECK_FALSE(l.device.isOpen);
        // The failure goes to the caller through the return value and errorString(), so no
        // "failed:" notice is logged, only the ordinary "close".
        CHECK(l.said == Said{"open", "close"});
        l.device.breakDown(EIO); // a failure of the released device is not the link's
        CHECK(l.said == Said{"open", "close"});

        l.device.purgeError = 0;
        CHECK(l.link.setOpen(true));
        CHECK(l.said == Said{"open", "close", "open"});
    }

    TEST_CASE("closing takes in what the system holds before it drops the rest")
    {
        Link l;
        CHECK(l.link.setOpen(true));
        l.device.deliver({1, 2});
        // These bytes are not delivered; they wait in the device until the close asks for them.
        l.device.held = {3, 0x83};
        CHECK(l.link.setOpen(false));
        CHECK(l.bytes == Bytes{1, 2, 3, 0x83});
        // The second "rx 2" is the held pair. It comes before "close", so the listener has every
        // byte by the time it learns that the link is closed.
        CHECK(l.said == Said{"open", "rx 2", "rx 2", "close"});
        // Compares only the last three calls. Opening alone logs four, so the iterator cannot move
        // before the beginning.
        const Said tail(l.device.calls.end() - 3, l.device.calls.end());
        CHECK(tail == Said{"pending", "purge", "close"});
    }

    TEST_CASE("bytes are handed on in order, and only while the link is open")
    {
        Link l;
        l.device.deliver({9});
        CHECK(l.link.setOpen(true));
        l.device.deliver({10, 200, 20});
        l.device.deliver({0});
        // An empty delivery must give no "rx 0" entry.
        l.device.deliver({});
        CHECK(l.link.setOpen(false));
        l.device.deliver({7});
        // 9 came before the opening and 7 after the close, so both are missing.
        CHECK(l.bytes == Bytes{10, 200, 20, 0});
        CHECK(l.said == Said{"open", "rx 3", "rx 1", "close"});
    }

    TEST_CASE("a port name on an open link closes it and opens the new port")
    {
        Link l("A");
        CHECK(l.link.setOpen(true));
        CHECK(l.link.setPort("A")); // the same name: nothing
        CHECK(l.said == Said{"open"});
        CHECK(l.link.setPort("a")); // letter case counts
        CHECK(l.said == Said{"open", "close", "open"});
        // "rts 0" is the last step of an opening, so the reopening ran to its end.
        CHECK(l.device.calls.back() == "rts 0");
        CHECK(l.link.port() == "a");

        // doctest runs the whole case again for each subcase, so each one starts with its own
        // link, open on "a".
        SUBCASE("a port that cannot be opened leaves the link closed, with the new name")
        {
            // The old port closes, the new name is taken, and only then does the opening fail.
            // That order explains both the extra "close" and the name "B".
            l.device.openError = ENOENT;
            CHECK_FALSE(l.link.setPort("B"));
            CHECK(l.link.errorString() == message("Unable to open com port", ENOENT));
            CHECK_FALSE(l.link.isOpen());
            CHECK(l.link.port() == "B");
            CHECK(l.said == Said{"open", "close", "open", "close"});
        }
        SUBCASE("a close that fails leaves the link closed, with the old name")
        {
            // Here the first step, the close, already fails. The new name is not taken and no
            // opening follows, so "close" stays the last device call.
            l.device.purgeError = EIO;
            CHECK_FALSE(l.link.setPort("B"));
            CHECK(l.link.errorString() == message("PurgeComm function failed", EIO));
            CHECK_FALSE(l.link.isOpen());
            CHECK_FALSE(l.device.isOpen);
            CHECK(l.link.port() == "a");
            CHECK(l.device.calls.back() == "close");
        }
        SUBCASE("on a closed link the name is only kept")
        {
            CHECK(l.link.setOpen(false));
            const size_t calls = l.device.calls.size();
            CHECK(l.link.setPort("B"));
            CHECK(l.device.calls.size() == calls);
            CHECK(l.link.port() == "B");
        }
    }

    TEST_CASE("a device that fails closes the link and says so once")
    {
        Link l;
        CHECK(l.link.setOpen(true));
        l.device.deliver({1});
        l.device.breakDown(EIO);
        CHECK_FALSE(l.link.isOpen());
        CHECK_FALSE(l.device.isOpen);
        // The link has already closed itself, so neither a second failure nor further bytes may
        // reach the listener.
        l.device.breakDown(EIO);
        l.device.deliver({2});
        // "close" comes before the failure text: a listener that reacts to the failure already
        // finds the link closed.
        CHECK(l.said == Said{"open", "rx 1", "close", "failed: " + message("ReadFile function failed", EIO)});
        CHECK(l.link.setOpen(true)); // and opens again
    }

    TEST_CASE("a link that goes away releases its open device unannounced")
    {
        // Declared outside the inner block so that it outlives the link under test. The recorder
        // serves only as listener; its own link and device stay unused.
        FakeDevice device;
        Link recorder;
        {
            SerialLink link(device, recorder);
            link.setPort("COM3");
            CHECK(link.setOpen(true));
        }
        CHECK_FALSE(device.isOpen);
        CHECK(recorder.said == Said{"open"});
        device.deliver({1}); // no one listens any more
    }
}
