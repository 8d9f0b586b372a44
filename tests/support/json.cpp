#include "tests/support/json.h"

#include <cstdlib>

namespace testsupport {

namespace {

const Json Missing;

struct Reader {
    std::string_view Text;
    std::size_t At = 0;
    std::string Why;

    void Space() {
        while (At < Text.size() &&
               (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r')) {
            ++At;
        }
    }

    bool Fail(const std::string &What) {
        if (Why.empty()) {
            Why = What + " at " + std::to_string(At);
        }
        return false;
    }

    bool Take(char C) {
        Space();
        if (At < Text.size() && Text[At] == C) {
            ++At;
            return true;
        }
        return false;
    }

    bool Word(std::string_view W) {
        if (Text.substr(At, W.size()) == W) {
            At += W.size();
            return true;
        }
        return false;
    }

    // Only what the program writes: no \u escapes.
    bool ReadString(std::string &Out) {
        if (!Take('"')) {
            return Fail("a string expected");
        }
        while (At < Text.size() && Text[At] != '"') {
            if (Text[At] == '\\') {
                ++At;
                if (At >= Text.size() || Text[At] == 'u') {
                    return Fail("an escape this reader does not read");
                }
            }
            Out += Text[At++];
        }
        return Take('"') || Fail("an unended string");
    }

    bool ReadNumber(double &Out) {
        const std::size_t Start = At;
        while (At < Text.size() &&
               std::string_view("+-0123456789.eE").find(Text[At]) != std::string_view::npos) {
            ++At;
        }
        const std::string Digits(Text.substr(Start, At - Start));
        char *End = nullptr;
        Out = std::strtod(Digits.c_str(), &End);
        return (!Digits.empty() && End == Digits.c_str() + Digits.size()) || Fail("a bad number");
    }

    bool Read(Json &V) {
        Space();
        if (At >= Text.size()) {
            return Fail("a value expected");
        }
        const char C = Text[At];
        if (C == '{') {
            V.Type = Json::Kind::Object;
            ++At;
            if (Take('}')) {
                return true;
            }
            do {
                std::string Name;
                if (!ReadString(Name) || !(Take(':') || Fail("':' expected")) ||
                    !Read(V.Object[Name])) {
                    return false;
                }
            } while (Take(','));
            return Take('}') || Fail("'}' expected");
        }
        if (C == '[') {
            V.Type = Json::Kind::Array;
            ++At;
            if (Take(']')) {
                return true;
            }
            do {
                V.Array.emplace_back();
                if (!Read(V.Array.back())) {
                    return false;
                }
            } while (Take(','));
            return Take(']') || Fail("']' expected");
        }
        if (C == '"') {
            V.Type = Json::Kind::String;
            return ReadString(V.String);
        }
        if (Word("null")) {
            V.Type = Json::Kind::Null;
            return true;
        }
        if (Word("true") || Word("false")) {
            V.Type = Json::Kind::Bool;
            V.Bool = Text[At - 1] == 'e' && Text[At - 2] == 'u';
            return true;
        }
        V.Type = Json::Kind::Number;
        return ReadNumber(V.Number);
    }
};

} // namespace

const Json &Json::operator[](const std::string &Name) const {
    const auto Found = Object.find(Name);
    return Found == Object.end() ? Missing : Found->second;
}

const Json &Json::operator[](std::size_t I) const {
    return I < Array.size() ? Array[I] : Missing;
}

std::optional<Json> ParseJson(std::string_view Text, std::string &Why) {
    Reader R;
    R.Text = Text;
    Json V;
    if (!R.Read(V)) {
        Why = R.Why;
        return std::nullopt;
    }
    R.Space();
    if (R.At != Text.size()) {
        Why = "more after the value at " + std::to_string(R.At);
        return std::nullopt;
    }
    return V;
}

} // namespace testsupport
