// The kernel's adapter table against the build of platform/drivers/ for this host: every
// adapter the table has here is a driver this build makes, under the table's file name, or
// leaves out for want of a library; every driver it makes is an adapter of this host; a driver
// whose folder builds it for other hosts only is not on this one.
#include "platform/adapters.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

// "a,b,c" as its parts; nothing for "".
std::set<std::string> Names(std::string_view List) {
    std::set<std::string> Parts;
    while (!List.empty()) {
        const std::size_t Comma = List.find(',');
        Parts.emplace(List.substr(0, Comma));
        List = Comma == std::string_view::npos ? "" : List.substr(Comma + 1);
    }
    return Parts;
}

// "name=FILE,..." as a map of name to file.
std::map<std::string, std::string> Built() {
    std::map<std::string, std::string> Files;
    for (const std::string &Pair : Names(CUBE3D_BUILT_ADAPTERS)) {
        const std::size_t Equals = Pair.find('=');
        Files[Pair.substr(0, Equals)] = Pair.substr(Equals + 1);
    }
    return Files;
}

const adapters::Adapter *Row(const std::string &Name) {
    for (const adapters::Adapter &A : adapters::Adapters) {
        if (A.Name == Name) {
            return &A;
        }
    }
    return nullptr;
}

TEST(AdapterTable, EveryAdapterOfThisHostIsADriverItsBuildMakesOrLeavesOut) {
    const auto Files = Built();
    const auto LeftOut = Names(CUBE3D_LEFT_OUT_ADAPTERS);
    for (const adapters::Adapter &A : adapters::Adapters) {
        const std::string Name(A.Name);
        SCOPED_TRACE(Name);
        // Detection tries only what the host has.
        EXPECT_EQ(A.DetectedOn & ~A.Hosts, 0u);
        if (!adapters::OnThisHost(A.Hosts)) {
            continue;
        }
        const auto File = Files.find(Name);
        if (File != Files.end()) {
            EXPECT_EQ(File->second, A.File);
        } else {
            EXPECT_EQ(LeftOut.count(Name), 1u)
                << "the table has it on this host; no driver is built";
        }
    }
}

TEST(AdapterTable, EveryDriverBuiltOrLeftOutIsAnAdapterOfThisHost) {
    std::set<std::string> Here = Names(CUBE3D_LEFT_OUT_ADAPTERS);
    for (const auto &[Name, File] : Built()) {
        Here.insert(Name);
    }
    EXPECT_FALSE(Here.empty());
    for (const std::string &Name : Here) {
        SCOPED_TRACE(Name);
        const adapters::Adapter *A = Row(Name);
        ASSERT_NE(A, nullptr) << "built, but not in the table";
        EXPECT_TRUE(adapters::OnThisHost(A->Hosts));
    }
}

TEST(AdapterTable, ADriverOfOtherHostsIsNotOnThisOne) {
    for (const std::string &Name : Names(CUBE3D_ADAPTERS_ELSEWHERE)) {
        SCOPED_TRACE(Name);
        const adapters::Adapter *A = Row(Name);
        ASSERT_NE(A, nullptr) << "a driver folder of another host, but not in the table";
        EXPECT_FALSE(adapters::OnThisHost(A->Hosts));
    }
}

} // namespace
