/*
 * Writes a run as JSON lines, each built whole in a string and then appended to the file.
 * OpenTrace writes the start line, switches on the noting of commands and starts the shadow cube;
 * TraceKey adds a line after each dispatched key; CloseTrace writes the end line, also from an
 * exit handler when the run stops early. Two file-level variables carry the state: Trace holds the
 * file and its first error, TraceOpen says whether a trace is running. Write errors are kept in
 * Trace.Error and reported when the trace is opened or closed, not at the key where they happen.
 */
#include "app/trace.h"

#include "app/cube3d.h"
#include "app/drift.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/recording_file.h"
#include "scene/cube.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The file, written by the rules of every file a run writes for the user (RecordingFile). Each line
// is written whole after the last, and a line that fails is cut off again, so that the file holds
// whole lines only.
struct TraceFile {
    std::unique_ptr<files::RecordingFile> File;
    // As given, for messages.
    std::string Name;
    // Bytes of whole lines written so far, which is the offset of the next line.
    std::uint64_t End = 0;
    bool Named = false;
    // The first failure. Once it is set no more lines go to the file, and EndTraceFile reports it.
    std::string Error;
};

TraceFile Trace;

std::string BeginTraceFile(const std::string &Name) {
    Trace = TraceFile{};
    Trace.Name = Name;
    std::string Why;
    Trace.File = files::RecordingFile::For(Name, Why);
    if (!Trace.File) {
        return Why;
    }
    return Trace.File->Create();
}

// Writes Line and its newline after what is there; the file takes its name with the first.
void AppendTraceLine(std::string Line) {
    // Comes before the checks and the newline, so the host is handed the bare line even when the
    // file has already failed.
    host::PassTraceLine(Line);
    if (!Trace.File || !Trace.Error.empty()) {
        return;
    }
    Line += '\n';
    const auto *Data = reinterpret_cast<const std::uint8_t *>(Line.data());
    // End moves on only after a full write. If End is 500 and a 300-byte line fails part way, the
    // file is cut back to 500.
    if (const int Error = Trace.File->WriteAt(Data, Line.size(), Trace.End); Error != 0) {
        (void)Trace.File->Truncate(Trace.End);
        Trace.Error = host::ErrorText(Error);
        return;
    }
    Trace.End += Line.size();
    if (!Trace.Named) {
        Trace.Error = Trace.File->TakeName();
        Trace.Named = Trace.Error.empty();
    }
}

// Closes the file; empty, or why a line or the close failed.
std::string EndTraceFile() {
    if (Trace.File) {
        // An earlier write error takes precedence over one from closing, since it is the first
        // cause.
        if (const int Error = Trace.File->Close(); Error != 0 && Trace.Error.empty()) {
            Trace.Error = host::ErrorText(Error);
        }
    }
    // Built before the reset below, which clears both Name and Error.
    std::string Why = Trace.Error.empty() ? "" : "cannot write " + Trace.Name + ": " + Trace.Error;
    Trace = TraceFile{};
    return Why;
}

bool TraceOpen = false;

void Put(std::string &Line, Real Value) {
    Line += ShortestDecimal(Value);
}

void Put(std::string &Line, const Point3 &P) {
    Line += '[';
    Put(Line, P.X);
    Line += ',';
    Put(Line, P.Y);
    Line += ',';
    Put(Line, P.Z);
    Line += ']';
}

// Begins with a comma, so the object must already have a member. Taking the vertex as a function
// lets the real and the shadow cube share one layout.
void PutVertices(std::string &Line, const char *Name, Point3 (*Vertex)(int)) {
    Line += ",\"";
    Line += Name;
    Line += "\":[";
    for (int I = 1; I <= VertexCount; ++I) {
        Line += I > 1 ? "," : "";
        Put(Line, Vertex(I));
    }
    Line += ']';
}

Point3 RealVertex(int I) {
    return Vertices[I];
}

void PutPixels(std::string &Line) {
    Line += ",\"pixels\":[";
    for (int I = 1; I <= VertexCount; ++I) {
        Line += I > 1 ? ",[" : "[";
        Line += std::to_string(ScreenCoordinate(Vertices[I].X));
        Line += ',';
        Line += std::to_string(ScreenCoordinate(Vertices[I].Y));
        Line += ']';
    }
    Line += ']';
}

void PutStep(std::string &Line, const CommandStep &Step) {
    Line += "{\"transform\":\"";
    Line += Step.Transform;
    Line += "\",\"parameter\":";
    // A single parameter is an angle, kept in X whatever the axis, and is written as a bare
    // number; a vector becomes an array of three.
    if (Step.ParameterCount == 1) {
        Put(Line, Step.Parameter.X);
    } else {
        Put(Line, Step.Parameter);
    }
    Line += ",\"matrix\":[";
    for (int R = 0; R < 4; ++R) {
        Line += R > 0 ? ",[" : "[";
        for (int C = 0; C < 4; ++C) {
            Line += C > 0 ? "," : "";
            Put(Line, Step.Matrix.M[R][C]);
        }
        Line += ']';
    }
    Line += "]}";
}

void PutField(std::string &Line, const char *Name, Real Value) {
    Line += ",\"";
    Line += Name;
    Line += "\":";
    Put(Line, Value);
}

void PutDrift(std::string &Line) {
    const DriftFigures F = MeasureDrift();
    PutVertices(Line, "shadow", ShadowVertex);
    Line += ",\"moved\":" + std::to_string(F.Moved);
    // The first member is written by hand because PutField starts with a comma, which would be
    // invalid right after the brace.
    Line += ",\"drift\":{\"largestDifference\":";
    Put(Line, F.LargestDifference);
    PutField(Line, "largestDifferenceUlps", F.LargestDifferenceUlps);
    PutField(Line, "edgeSpread", F.EdgeSpread);
    PutField(Line, "largestAngleError", F.LargestAngleError);
    PutField(Line, "size", F.Size);
    PutField(Line, "shadowSize", F.ShadowSize);
    Line += '}';
}

std::string StartLine() {
    std::string Line = "{\"event\":\"start\"";
    PutVertices(Line, "vertices", RealVertex);
    Line += ",\"edges\":[";
    for (int E = 1; E <= EdgeCount; ++E) {
        Line += E > 1 ? ",[" : "[";
        Line += std::to_string(Edges[E].From) + ',' + std::to_string(Edges[E].To) + ',' +
                std::to_string(Edges[E].Color) + ']';
    }
    Line += ']';
    PutPixels(Line);
    Line += '}';
    return Line;
}

// The significant digits of the shortest decimal that reads back as Value, not 0, and the power
// of ten of the first, from the text of a decimal in exponent form (-d.ddde-XX, whatever the
// locale's point).
void DigitsOf(const char *Text, std::string &Digits, int &Exponent) {
    Digits.clear();
    const char *C = Text;
    // For "-1.25e+02" this collects 125 and then reads the exponent 2; sign and point are skipped.
    // The text must contain an e, as nothing else ends the loop.
    for (; *C != 'e'; ++C) {
        if (*C >= '0' && *C <= '9') {
            Digits += *C;
        }
    }
    Exponent = std::atoi(C + 1);
    while (Digits.size() > 1 && Digits.back() == '0') {
        Digits.pop_back();
    }
}

// A run that ends by exit (a device lost, an error the kernel reports) still gets its end line;
// every such exit in the program has code 1.
void CloseTraceAtExit() {
    // After a normal end CloseTrace has cleared the flag, so no second end line is written.
    if (TraceOpen) {
        (void)CloseTrace(1);
    }
}

} // namespace

std::string ShortestDecimal(Real Value) {
    // Zero has no first significant digit to place, so it is answered here, with its sign kept.
    if (Value == 0) {
        return std::signbit(Value) ? "-0" : "0";
    }
    std::string Digits;
    int Exponent = 0;
    DigitsOf(host::ShortestScientific(Value).c_str(), Digits, Exponent);
    const int Count = static_cast<int>(Digits.size());
    // Value is 0.Digits times 10^Point.
    const int Point = Exponent + 1;
    std::string Out = Value < 0 ? "-" : "";
    // Whole numbers: 1500 has Digits 15 and Point 4, so two zeros are appended.
    if (Count <= Point && Point <= 21) {
        Out += Digits + std::string(static_cast<std::size_t>(Point - Count), '0');
    } else if (0 < Point && Point <= 21) {
        // The point falls inside the digits: 12.5 has Digits 125 and Point 2.
        Out += Digits.substr(0, static_cast<std::size_t>(Point)) + '.' +
               Digits.substr(static_cast<std::size_t>(Point));
    } else if (-6 < Point && Point <= 0) {
        // Small fractions: 0.00125 has Digits 125 and Point -2, so two zeros follow the point. The
        // smallest power of ten written this way is 1e-6, with Point -5.
        Out += "0." + std::string(static_cast<std::size_t>(-Point), '0') + Digits;
    } else {
        // Exponent form for the rest: 1.5e-7 has Point -6, and 1e+21 has Point 22 and no fraction.
        Out += Digits.substr(0, 1);
        if (Count > 1) {
            Out += '.' + Digits.substr(1);
        }
        Out += Exponent < 0 ? "e-" : "e+";
        Out += std::to_string(std::abs(Exponent));
    }
    return Out;
}

bool OpenTrace(std::string &Why) {
    const char *Setting = std::getenv("CUBE3D_TRACE");
    if (Setting == nullptr || *Setting == '\0') {
        return true;
    }
    std::string Reason = BeginTraceFile(Setting);
    if (Reason.empty()) {
        // Written at once, so a file that cannot be written to or cannot take its name is reported
        // before the screen opens.
        AppendTraceLine(StartLine());
        Reason = Trace.Error;
    }
    if (!Reason.empty()) {
        Why = "CUBE3D_TRACE file " + std::string(Setting) + " cannot be created: " + Reason;
        (void)EndTraceFile();
        return false;
    }
    // The static makes the registration happen once, however often a trace is opened.
    static const bool Watched = std::atexit(CloseTraceAtExit) == 0;
    (void)Watched;
    TraceOpen = true;
    NotingCommands = true;
    // The shadow copies the vertices as they stand, so it has to start before the first command
    // moves them.
    StartShadow();
    return true;
}

namespace {

std::string TraceKeyLine(char Key) {
    std::string Line = "{\"event\":\"key\",\"byte\":";
    // Goes through unsigned char because a plain char may be signed: byte 200 would otherwise be
    // written as -56.
    Line += std::to_string(static_cast<unsigned char>(Key));
    Line += ",\"command\":";
    Line += LastCommand.Name != nullptr ? '"' + std::string(LastCommand.Name) + '"' : "null";
    Line += LastCommand.Refused ? ",\"refused\":true" : ",\"refused\":false";
    Line += ",\"steps\":[";
    for (int S = 0; S < LastCommand.StepCount; ++S) {
        Line += S > 0 ? "," : "";
        PutStep(Line, LastCommand.Steps[S]);
    }
    Line += ']';
    PutVertices(Line, "vertices", RealVertex);
    PutPixels(Line);
    PutDrift(Line);
    Line += '}';
    return Line;
}

} // namespace

void TraceKey(char Key) {
    if (!TraceOpen) {
        return;
    }
    // The shadow must take the same command before the line is built, because PutDrift compares
    // the two cubes. LastCommand must still describe this key, so DispatchCommand has to run
    // first.
    FollowKey(Key, LastCommand.Refused);
    AppendTraceLine(TraceKeyLine(Key));
}

int CloseTrace(int ExitCode) {
    if (!TraceOpen) {
        return ExitCode;
    }
    // Cleared first, so that a later call, such as the one at exit, returns at once.
    // AppendTraceLine does not look at this flag, so the end line still goes out.
    TraceOpen = false;
    NotingCommands = false;
    AppendTraceLine("{\"event\":\"end\",\"exit\":" + std::to_string(ExitCode) + "}");
    // A failure in any earlier line surfaces here too, and turns even a successful run's code into
    // 1.
    if (const std::string Why = EndTraceFile(); !Why.empty()) {
        std::fprintf(stderr, "cube3d: %s\n", Why.c_str());
        return 1;
    }
    return ExitCode;
}
