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

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PixelBytes = 4;

class Canvas;

// The one open canvas, for the page's listener; none while closed.
Canvas *listening = nullptr;

class Canvas {
  public:
    bool Open(std::string &why) {
        rgba_.assign(
            static_cast<std::size_t>(CUBE3D_SCREEN_WIDTH) * CUBE3D_SCREEN_HEIGHT * PixelBytes, 0);
        char reason[512] = {};
        if (Cube3dPageOpen(CUBE3D_SCREEN_WIDTH, CUBE3D_SCREEN_HEIGHT, Listen, reason,
                           sizeof reason) != 0) {
            reason[sizeof reason - 1] = '\0';
            why = reason;
            return false;
        }
        open_ = true;
        listening = this;
        return true;
    }

    ~Canvas() {
        if (open_) {
            listening = nullptr;
            Cube3dPageClose();
        }
    }

    Canvas() = default;
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    bool Present(const Cube3dFrame &frame) {
        for (int y = frame.changed_top; y < frame.changed_top + frame.changed_height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * frame.width;
            for (int x = frame.changed_left; x < frame.changed_left + frame.changed_width; ++x) {
                const std::uint8_t *colour = frame.palette[frame.pixels[row + x] & 0x0F];
                std::uint8_t *pixel = &rgba_[(row + x) * PixelBytes];
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
                pixel[3] = 0xFF;
            }
        }
        return Cube3dPageShow(rgba_.data(), frame.changed_left, frame.changed_top,
                              frame.changed_width, frame.changed_height) == 0;
    }

    bool KeyPending() {
        return !keys_.empty();
    }

    int ReadKey() {
        if (keys_.empty()) {
            std::fputs("cube3d: the canvas was asked for a key before one came\n", stderr);
            return CUBE3D_KEY_FAILED;
        }
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }

  private:
    static int Listen(const Cube3dPageInput *input) {
        if (listening == nullptr || input == nullptr || input->Key == nullptr) {
            return 0;
        }
        canvas::Bytes bytes;
        if (input->Text != 0) {
            bytes = canvas::DecodeText(input->Key);
        } else {
            canvas::KeyEvent event;
            event.code = input->Code != nullptr ? input->Code : "";
            event.key = input->Key;
            event.shift = (input->Modifiers & CUBE3D_PAGE_SHIFT) != 0;
            event.ctrl = (input->Modifiers & CUBE3D_PAGE_CTRL) != 0;
            event.alt = (input->Modifiers & CUBE3D_PAGE_ALT) != 0;
            event.meta = (input->Modifiers & CUBE3D_PAGE_META) != 0;
            event.alt_graph = (input->Modifiers & CUBE3D_PAGE_ALT_GRAPH) != 0;
            bytes = canvas::DecodeKey(event);
        }
        listening->keys_.insert(listening->keys_.end(), bytes.begin(), bytes.end());
        return bytes.empty() ? 0 : 1;
    }

    std::vector<std::uint8_t> rgba_;
    std::deque<std::uint8_t> keys_;
    bool open_ = false;
};

} // namespace

CUBE3D_EXPORT_DRIVER(Canvas, "canvas")
