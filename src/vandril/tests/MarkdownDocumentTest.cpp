#include "vandril/app/MarkdownDocument.h"

#include <gtest/gtest.h>

namespace {

using Block = MarkdownBlock;
using BK = MarkdownBlock::Kind;
using Run = MarkdownRun;
using RK = MarkdownRun::Kind;

const char* const kIcon = "\xef\x8d\x9d"; // U+F35D

Run text(std::string t, uint8_t style = 0) {
    return {RK::Text, std::move(t), "", style};
}

struct MarkdownCase {
    const char* name;
    const char* markdown;
    std::vector<Block> blocks;
};

class MarkdownDocumentTest : public testing::TestWithParam<MarkdownCase> {};

TEST_P(MarkdownDocumentTest, ParsesIntoBlocksOfRuns) {
    EXPECT_EQ(parseMarkdown(GetParam().markdown, kIcon), GetParam().blocks);
}

const MarkdownCase cases[] = {
    {"HeadingsOneToThree", "# One\n## Two\n### Three\nbody\n",
     {{BK::Heading, 1, "", {text("One")}},
      {BK::Heading, 2, "", {text("Two")}},
      {BK::Heading, 3, "", {text("Three")}},
      {BK::Paragraph, 0, "", {text("body")}}}},
    {"LinkFollowedByItsIcon", "See [the site](https://example.test/a) now.",
     {{BK::Paragraph, 0, "",
       {text("See "), {RK::Link, "the site", "https://example.test/a", 0},
        {RK::LinkIcon, kIcon, "https://example.test/a", 0}, text(" now.")}}}},
    {"AutolinkIsALink", "<https://example.test>",
     {{BK::Paragraph, 0, "",
       {{RK::Link, "https://example.test", "https://example.test", 0},
        {RK::LinkIcon, kIcon, "https://example.test", 0}}}}},
    {"ImageIsAPlaceholderRun", "![the logo](logo.png) after",
     {{BK::Paragraph, 0, "", {{RK::Image, "the logo", "logo.png", 0}, text(" after")}}}},
    {"BulletAndOrderedLists", "- a\n- b\n\n3. x\n4. y\n",
     {{BK::ListItem, 1, "", {text("a")}},
      {BK::ListItem, 1, "", {text("b")}},
      {BK::ListItem, 1, "3.", {text("x")}},
      {BK::ListItem, 1, "4.", {text("y")}}}},
    {"NestedListDeepens", "- a\n  - b\n- c\n",
     {{BK::ListItem, 1, "", {text("a")}}, {BK::ListItem, 2, "", {text("b")}}, {BK::ListItem, 1, "", {text("c")}}}},
    {"LooseListItemKeepsItsText", "- a\n\n  more\n- b\n",
     {{BK::ListItem, 1, "", {text("a")}}, {BK::Paragraph, 1, "", {text("more")}}, {BK::ListItem, 1, "", {text("b")}}}},
    {"EmphasisStrongAndCode", "*em* **strong** `code` ***both***",
     {{BK::Paragraph, 0, "",
       {text("em", kMarkdownEmphasis), text(" "), text("strong", kMarkdownStrong), text(" "),
        text("code", kMarkdownCode), text(" "), text("both", kMarkdownEmphasis | kMarkdownStrong)}}}},
    {"SoftBreakIsASpaceHardBreakARun", "one\ntwo  \nthree",
     {{BK::Paragraph, 0, "", {text("one two"), {RK::LineBreak, "", "", 0}, text("three")}}}},
    {"EntitiesDecoded", "&amp; &lt;&#65;&#x42;&#0; &bogus;",
     {{BK::Paragraph, 0, "", {text("& <AB\xef\xbf\xbd &bogus;")}}}},
    {"FencedCodeBlockWithoutTheLastNewline", "```\nx = 1;\ny\n```\n",
     {{BK::CodeBlock, 0, "", {text("x = 1;\ny")}}}},
    {"RuleBetweenParagraphs", "a\n\n---\n\nb", {{BK::Paragraph, 0, "", {text("a")}}, {BK::Rule, 0, "", {}},
                                              {BK::Paragraph, 0, "", {text("b")}}}},
    {"HtmlStaysText", "<b>x</b>", {{BK::Paragraph, 0, "", {text("<b>x</b>")}}}},
    {"EmptyText", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownDocumentTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<MarkdownCase>& info) { return info.param.name; });

TEST(MarkdownDocumentTest, EmptyIconAddsNoRun) {
    const auto blocks = parseMarkdown("[a](https://x.test)", "");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].runs, (std::vector<MarkdownRun>{{RK::Link, "a", "https://x.test", 0}}));
}

} // namespace
