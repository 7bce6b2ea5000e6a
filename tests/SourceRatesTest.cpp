#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/SourceRates.h"

using TUIO::ClientStatistics;
using TUIO::ProfileStatistics;

namespace {

ProfileStatistics stream(int32_t sourceId, const std::string& source, const std::string& address,
                         const std::string& profile, uint64_t accepted, uint64_t unsequenced = 0) {
    ProfileStatistics entry;
    entry.sourceId = sourceId;
    entry.source = source;
    entry.sourceAddress = address;
    entry.profile = profile;
    entry.accepted = accepted;
    entry.unsequenced = unsequenced;
    return entry;
}

ClientStatistics snapshot(std::vector<ProfileStatistics> profiles) {
    ClientStatistics statistics;
    statistics.profiles = std::move(profiles);
    return statistics;
}

// Each rate as "id name frames", to compare in one go.
std::vector<std::string> shown(const SourceRates& rates) {
    std::vector<std::string> lines;
    for (const SourceRates::Rate& rate : rates.rates())
        lines.push_back(std::to_string(rate.sourceId) + " " + rate.name + " " + std::to_string(rate.framesPerSecond));
    return lines;
}

}  // namespace

TEST(SourceRates, CountsEachSourcesBusiestProfileOverTheLastSecond) {
    SourceRates rates;
    EXPECT_TRUE(shown(rates).empty());
    rates.add(snapshot({stream(0, "", "", "2Dobj", 100), stream(1, "left", "10.0.0.2", "2Dcur", 7)}), 10.0);
    // Counting starts at the first snapshot: nothing yet.
    EXPECT_EQ(shown(rates), (std::vector<std::string>{"0 default 0", "1 left@10.0.0.2 0"}));

    rates.add(snapshot({stream(0, "", "", "2Dobj", 115), stream(0, "", "", "2Dcur", 130, 2),
                        stream(1, "left", "10.0.0.2", "2Dcur", 27), stream(2, "right", "", "2Dblb", 5)}),
              10.5);
    // The default source's busiest profile is its cursors, new since the
    // first snapshot: all 132 of their frames count, unsequenced ones too.
    EXPECT_EQ(shown(rates), (std::vector<std::string>{"0 default 132", "1 left@10.0.0.2 20", "2 right 5"}));

    rates.add(snapshot({stream(0, "", "", "2Dobj", 145), stream(0, "", "", "2Dcur", 150, 2),
                        stream(1, "left", "10.0.0.2", "2Dcur", 57), stream(2, "right", "", "2Dblb", 5)}),
              11.0);
    // A second after the first snapshot: counted from it.
    EXPECT_EQ(shown(rates), (std::vector<std::string>{"0 default 152", "1 left@10.0.0.2 50", "2 right 5"}));

    rates.add(snapshot({stream(0, "", "", "2Dobj", 160), stream(0, "", "", "2Dcur", 160, 2),
                        stream(1, "left", "10.0.0.2", "2Dcur", 87), stream(2, "right", "", "2Dblb", 5)}),
              11.6);
    // From the newest snapshot a second old (10.5): objects 45, cursors 30.
    EXPECT_EQ(shown(rates), (std::vector<std::string>{"0 default 45", "1 left@10.0.0.2 60", "2 right 0"}));

    rates.clear();
    EXPECT_TRUE(shown(rates).empty());
    rates.add(snapshot({stream(0, "", "", "2Dobj", 200)}), 12.0);
    EXPECT_EQ(shown(rates), (std::vector<std::string>{"0 default 0"}));
}
