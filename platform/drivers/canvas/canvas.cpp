// The web page's screen: every picture is drawn on the page's canvas, and the page's key
// presses are the keys, decoded as the PC gave them (keymap.h). The page itself is the web
// host's (host_page.h): the driver hands it whole RGBA rows of the rectangle that changed, and
// takes each key press from it as the press comes.
//
// The driver never waits: the page's program cannot be suspended inside a driver module, so
// the kernel waits for a key before it reads one (host::AwaitKey), and the page calls the
// listener between the program's steps.
#include "keymap.h"

#include "platform/driver.h"
#include "platform/driver_kit.h"
#include "platform/host_page.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PixelBytes = 4;

class Canvas;

// The one open canvas, for the page's listener; none while closed.
Canvas *Listening = nullptr;

class Canvas {
  public:
    bool Open(std::string &Why) {
        Rgba_.assign(
            static_cast<std::size_t>(CUBE3D_SCREEN_WIDTH) * CUBE3D_SCREEN_HEIGHT * PixelBytes, 0);
        char Reason[512] = {};
        if (Cube3dPageOpen(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, Listen, Reason,
                           sizeof Reason) != 0) {
            Reason[sizeof Reason - 1] = '\0';
            Why = Reason;
            return false;
        }
        Open_ = true;
        Listening = this;
        return true;
    }

    ~Canvas() {
        if (Open_) {
            Listening = nullptr;
            Cube3dPageClose();
        }
    }

    Canvas() = default;
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    bool Present(const Cube3dFrame &Frame) {
        for (int Y = Frame.changed_top; Y < Frame.changed_top + Frame.changed_height; ++Y) {
            const std::size_t Row = static_cast<std::size_t>(Y) * Frame.width;
            for (int X = Frame.changed_left; X < Frame.changed_left + Frame.changed_width; ++X) {
                const std::uint8_t *Colour = Frame.palette[Frame.pixels[Row + X] & 0x0F];
                std::uint8_t *Pixel = &Rgba_[(Row + X) * PixelBytes];
                Pixel[0] = Colour[0];
                Pixel[1] = Colour[1];
                Pixel[2] = Colour[2];
                Pixel[3] = 0xFF;
            }
        }
        return Cube3dPageShow(Rgba_.data(), Frame.changed_left, Frame.changed_top,
                              Frame.changed_width, Frame.changed_height) == 0;
    }

    bool KeyPending() {
        return NextKey_ < Keys_.size();
    }

    int ReadKey() {
        if (NextKey_ == Keys_.size()) {
            std::fputs("cube3d: the canvas was asked for a key before one came\n", stderr);
            return CUBE3D_KEY_FAILED;
        }
        const int Key = Keys_[NextKey_++];
        if (NextKey_ == Keys_.size()) {
            Keys_.clear();
            NextKey_ = 0;
        }
        return Key;
    }

  private:
    static int Listen(const Cube3dPageInput *Input) {
        if (Listening == nullptr || Input == nullptr || Input->Key == nullptr) {
            return 0;
        }
        canvas::Bytes Bytes;
        if (Input->Text != 0) {
            Bytes = canvas::DecodeText(Input->Key);
        } else {
            canvas::KeyEvent Event;
            Event.Code = Input->Code != nullptr ? Input->Code : "";
            Event.Key = Input->Key;
            Event.Shift = (Input->Modifiers & CUBE3D_PAGE_SHIFT) != 0;
            Event.Ctrl = (Input->Modifiers & CUBE3D_PAGE_CTRL) != 0;
            Event.Alt = (Input->Modifiers & CUBE3D_PAGE_ALT) != 0;
            Event.Meta = (Input->Modifiers & CUBE3D_PAGE_META) != 0;
            Event.AltGraph = (Input->Modifiers & CUBE3D_PAGE_ALT_GRAPH) != 0;
            Bytes = canvas::DecodeKey(Event);
        }
        Listening->Keys_.insert(Listening->Keys_.end(), Bytes.begin(), Bytes.end());
        return Bytes.empty() ? 0 : 1;
    }

    std::vector<std::uint8_t> Rgba_;
    // The keys not yet read are those from NextKey_ on, and the vector is emptied once they all
    // are: a deque would be half of the driver's code, which the page's script carries.
    std::vector<std::uint8_t> Keys_;
    std::size_t NextKey_ = 0;
    bool Open_ = false;
};

} // namespace

CUBE3D_EXPORT_DRIVER(Canvas, "canvas")
