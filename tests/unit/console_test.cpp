/*
 * Checks that setConsoleColour pushes out buffered text before it changes the colour; otherwise
 * the fake's marks, which bypass stdio, would overtake the printed words.
 */
#include "Console.h"

#include "test_support.h"

namespace {

TEST_F(FakePlatformTest, ColourChangeKeepsTextInTheColourItWasPrintedIn) {
    const std::string out = printed([] {
        printf("before ");
        setConsoleColour(kColourBrightRed);
        printf("red ");
        setConsoleColour(kColourDarkGrey);
    });
    EXPECT_EQ(out, "before <colour 0C>red <colour 08>");
    EXPECT_EQ(fp.colours, (std::vector<WORD>{0x0C, 0x08}));
    EXPECT_EQ(fp.count("GetStdHandle"), 2);
}

}  // namespace
