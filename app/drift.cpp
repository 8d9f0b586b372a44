#include "app/drift.h"

#include "app/cube3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A number carried as the unevaluated sum Hi + Lo, |Lo| at most half a unit in the last place
// of Hi: about 106 bits. Written out with Dekker's splitting rather than a fused multiply-add,
// so that every host, with or without one, gives the same bits.
struct Exact {
    Real Hi;
    Real Lo;
};

struct ExactPoint {
    Exact X;
    Exact Y;
    Exact Z;
};

// cos and sin of pi/120 (1.5 degrees), 1.1 and 0.9, each the double nearest the true value
// and the double nearest what is left.
constexpr Exact CosStep{0x1.ffd315bbf4275p-1, 0x1.73c5d3dc02cc2p-56};
constexpr Exact SinStep{0x1.ace214390ca91p-6, 0x1.212206b3f7759p-64};
constexpr Exact ExactZoomIn{0x1.199999999999ap+0, -0x1.999999999999ap-54};
constexpr Exact ExactZoomOut{0x1.ccccccccccccdp-1, -0x1.999999999999ap-56};
constexpr Real Pi = 3.14159265358979323846;

// The shadow's vertices about its centre, which no command moves, and its size; the real
// cube's edges at the start, together.
ExactPoint Shadow[VertexCount + 1];
Point3 ShadowCentre;
Exact ShadowScale;
Exact StartEdgeTotal;

Exact TwoSum(Real A, Real B) {
    const Real S = A + B;
    const Real Bb = S - A;
    return {S, (A - (S - Bb)) + (B - Bb)};
}

Exact QuickTwoSum(Real A, Real B) {
    const Real S = A + B;
    return {S, B - (S - A)};
}

Exact Split(Real A) {
    const Real T = 134217729.0 * A;
    const Real Hi = T - (T - A);
    return {Hi, A - Hi};
}

Exact TwoProduct(Real A, Real B) {
    const Real P = A * B;
    const Exact As = Split(A);
    const Exact Bs = Split(B);
    return {P, ((As.Hi * Bs.Hi - P) + As.Hi * Bs.Lo + As.Lo * Bs.Hi) + As.Lo * Bs.Lo};
}

Exact Add(Exact A, Exact B) {
    Exact S = TwoSum(A.Hi, B.Hi);
    const Exact T = TwoSum(A.Lo, B.Lo);
    S = QuickTwoSum(S.Hi, S.Lo + T.Hi);
    return QuickTwoSum(S.Hi, S.Lo + T.Lo);
}

Exact Negate(Exact A) {
    return {-A.Hi, -A.Lo};
}

Exact Subtract(Exact A, Exact B) {
    return Add(A, Negate(B));
}

Exact Multiply(Exact A, Exact B) {
    const Exact P = TwoProduct(A.Hi, B.Hi);
    return QuickTwoSum(P.Hi, P.Lo + (A.Hi * B.Lo + A.Lo * B.Hi));
}

Exact Divide(Exact A, Exact B) {
    const Real Q1 = A.Hi / B.Hi;
    Exact R = Subtract(A, Multiply({Q1, 0}, B));
    const Real Q2 = R.Hi / B.Hi;
    R = Subtract(R, Multiply({Q2, 0}, B));
    const Real Q3 = R.Hi / B.Hi;
    return Add(QuickTwoSum(Q1, Q2), {Q3, 0});
}

// One Newton step from the double square root doubles its bits.
Exact SquareRoot(Exact A) {
    if (A.Hi <= 0) {
        return {0, 0};
    }
    const Real Root = std::sqrt(A.Hi);
    const Exact Rest = Subtract(A, TwoProduct(Root, Root));
    return QuickTwoSum(Root, Rest.Hi / (2 * Root));
}

bool Less(Exact A, Exact B) {
    return A.Hi < B.Hi || (A.Hi == B.Hi && A.Lo < B.Lo);
}

Real Nearest(Exact A) {
    return A.Hi + A.Lo;
}

Exact Absolute(Exact A) {
    return A.Hi < 0 ? Negate(A) : A;
}

// A turn of the plane of U toward V: U' = c U - s V, V' = s U + c V.
void Turn(Exact &U, Exact &V, Exact Sin) {
    const Exact NewU = Subtract(Multiply(CosStep, U), Multiply(Sin, V));
    const Exact NewV = Add(Multiply(Sin, U), Multiply(CosStep, V));
    U = NewU;
    V = NewV;
}

void Zoom(Exact Factor) {
    for (int I = 1; I <= VertexCount; ++I) {
        Shadow[I].X = Multiply(Shadow[I].X, Factor);
        Shadow[I].Y = Multiply(Shadow[I].Y, Factor);
        Shadow[I].Z = Multiply(Shadow[I].Z, Factor);
    }
    ShadowScale = Multiply(ShadowScale, Factor);
}

Exact ShadowCoordinate(Real Centre, Exact Offset) {
    return Add({Centre, 0}, Offset);
}

// The screen coordinate of a shadow coordinate rounded to the nearest 1e-9: the nearest whole
// number of billionths, ties away from zero, truncated toward zero as the screen's are.
int ShadowScreenCoordinate(Exact Value) {
    const Exact Billionths = Multiply(Value, {1e9, 0});
    Real Whole = std::round(Billionths.Hi);
    if (Whole == Billionths.Hi) {
        Whole += std::round(Billionths.Lo);
    } else if (std::fabs(Whole - Billionths.Hi) == 0.5 && Billionths.Lo != 0 &&
               (Billionths.Lo < 0) == (Whole > Billionths.Hi)) {
        // A half that the low part takes back below the tie rounds the other way.
        Whole += Whole > Billionths.Hi ? -1 : 1;
    }
    return static_cast<int>(static_cast<std::int64_t>(Whole) / 1000000000);
}

Real Ulp(Real Value) {
    return Value == 0 ? std::ldexp(1.0, -1074) : std::ldexp(1.0, std::ilogb(Value) - 52);
}

struct Vector {
    Exact X;
    Exact Y;
    Exact Z;
};

// The real vertex To less the real vertex From, exactly.
Vector RealEdge(int From, int To) {
    return {TwoSum(Vertices[To].X, -Vertices[From].X), TwoSum(Vertices[To].Y, -Vertices[From].Y),
            TwoSum(Vertices[To].Z, -Vertices[From].Z)};
}

Exact Dot(const Vector &A, const Vector &B) {
    return Add(Add(Multiply(A.X, B.X), Multiply(A.Y, B.Y)), Multiply(A.Z, B.Z));
}

Exact Length(const Vector &A) {
    return SquareRoot(Dot(A, A));
}

// The difference of the angle between two edges from 90 degrees, in degrees, for the two edges
// that meet at a corner.
Real AngleError(const Edge &A, const Edge &B) {
    const int Corner = A.From == B.From || A.From == B.To ? A.From : A.To;
    const Vector U = RealEdge(Corner, A.From == Corner ? A.To : A.From);
    const Vector V = RealEdge(Corner, B.From == Corner ? B.To : B.From);
    const Exact Cosine = Divide(Dot(U, V), Multiply(Length(U), Length(V)));
    return std::fabs(std::asin(Nearest(Cosine))) * 180 / Pi;
}

Exact TotalEdges() {
    Exact Total{0, 0};
    for (int E = 1; E <= EdgeCount; ++E) {
        Total = Add(Total, Length(RealEdge(Edges[E].From, Edges[E].To)));
    }
    return Total;
}

bool Meet(const Edge &A, const Edge &B) {
    return A.From == B.From || A.From == B.To || A.To == B.From || A.To == B.To;
}

} // namespace

void StartShadow() {
    ShadowCentre = ShiftVector;
    for (int I = 1; I <= VertexCount; ++I) {
        Shadow[I] = {TwoSum(Vertices[I].X, -ShadowCentre.X), TwoSum(Vertices[I].Y, -ShadowCentre.Y),
                     TwoSum(Vertices[I].Z, -ShadowCentre.Z)};
    }
    ShadowScale = {1, 0};
    StartEdgeTotal = TotalEdges();
}

void FollowKey(char Key, bool Refused) {
    const Exact Plus = SinStep;
    const Exact Minus = Negate(SinStep);
    for (int I = 1; I <= VertexCount; ++I) {
        ExactPoint &P = Shadow[I];
        if (Key == '1' || Key == '2') {
            Turn(P.X, P.Y, Key == '1' ? Plus : Minus);
        }
        if (Key == '3' || Key == '4') {
            Turn(P.X, P.Z, Key == '3' ? Plus : Minus);
        }
        if (Key == '5' || Key == '6') {
            Turn(P.Y, P.Z, Key == '5' ? Plus : Minus);
        }
    }
    if ((Key == '7' || Key == '8') && !Refused) {
        Zoom(Key == '7' ? ExactZoomIn : ExactZoomOut);
    }
}

Point3 ShadowVertex(int I) {
    return {Nearest(ShadowCoordinate(ShadowCentre.X, Shadow[I].X)),
            Nearest(ShadowCoordinate(ShadowCentre.Y, Shadow[I].Y)),
            Nearest(ShadowCoordinate(ShadowCentre.Z, Shadow[I].Z))};
}

DriftFigures MeasureDrift() {
    DriftFigures F{};
    for (int I = 1; I <= VertexCount; ++I) {
        const Exact Coordinates[3] = {ShadowCoordinate(ShadowCentre.X, Shadow[I].X),
                                      ShadowCoordinate(ShadowCentre.Y, Shadow[I].Y),
                                      ShadowCoordinate(ShadowCentre.Z, Shadow[I].Z)};
        const Real Real3[3] = {Vertices[I].X, Vertices[I].Y, Vertices[I].Z};
        for (int C = 0; C < 3; ++C) {
            const Real Difference = Nearest(Absolute(Subtract({Real3[C], 0}, Coordinates[C])));
            F.LargestDifference = std::max(F.LargestDifference, Difference);
            F.LargestDifferenceUlps =
                std::max(F.LargestDifferenceUlps, Difference / Ulp(Nearest(Coordinates[C])));
            if (C < 2 && ScreenCoordinate(Real3[C]) != ShadowScreenCoordinate(Coordinates[C])) {
                ++F.Moved;
            }
        }
    }
    Exact Shortest{0, 0};
    Exact Longest{0, 0};
    for (int E = 1; E <= EdgeCount; ++E) {
        const Exact L = Length(RealEdge(Edges[E].From, Edges[E].To));
        Shortest = E == 1 || Less(L, Shortest) ? L : Shortest;
        Longest = E == 1 || Less(Longest, L) ? L : Longest;
        for (int Other = E + 1; Other <= EdgeCount; ++Other) {
            if (Meet(Edges[E], Edges[Other])) {
                F.LargestAngleError =
                    std::max(F.LargestAngleError, AngleError(Edges[E], Edges[Other]));
            }
        }
    }
    F.EdgeSpread = Nearest(Subtract(Divide(Longest, Shortest), {1, 0}));
    F.Size = Nearest(Divide(TotalEdges(), StartEdgeTotal));
    F.ShadowSize = Nearest(ShadowScale);
    return F;
}
