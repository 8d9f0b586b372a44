// A reader of JSON for the tests, on every host (the browser tests' library is not built for
// Windows or the web): values as a tree, numbers read by strtod, so that a number written in the
// shortest form reads back as the double it stands for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind Type = Kind::Null;
    bool Bool = false;
    double Number = 0;
    std::string String;
    std::vector<Json> Array;
    std::map<std::string, Json> Object;

    // The member Name of an object; a null value when there is none.
    const Json &operator[](const std::string &Name) const;
    // Element I of an array; a null value past its end.
    const Json &operator[](std::size_t I) const;
};

// The one value Text holds, nothing else but spaces around it; nothing, with where and why in
// Why, when it is not JSON.
std::optional<Json> ParseJson(std::string_view Text, std::string &Why);

} // namespace testsupport
