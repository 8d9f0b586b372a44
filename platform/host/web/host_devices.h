// In a web page the page is the device; there is no desktop or terminal of the program's own.
#pragma once

namespace devices {

constexpr Host ThisHost = Web;

inline const char *NotAdvertised(Device Wanted) {
    switch (Wanted) {
    case Device::Display:
        return "no display: a web page has no desktop window of its own";
    case Device::Terminal:
        return "a web page has no terminal";
    case Device::Page:
    case Device::Files:
        break;
    }
    return nullptr;
}

} // namespace devices
