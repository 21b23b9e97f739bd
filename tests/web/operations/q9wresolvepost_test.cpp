// The reading of the three-way page's post: the choice from the parsed
// fields, the Key, the edited text with CR LF made LF, the markers in their
// order, and the whitespace flag limited to the two known values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "web/operations/q9wresolveiaprocessorview.h"

namespace {

// Feeds literal form bodies to q9wResolvePost::Parse and checks its answer and the members it
// fills. Parse returns a null pointer for a usable post and a message otherwise, so the tests look
// at that answer before they read choice, key, editText or the flags. One test runs a table of
// bodies, another compares two posts whose flags differ. The last calls the static HasMarkers on
// plain text with no post around it. kKey begins with an ampersand, so the bodies that use it put
// another field ahead.
const std::string kKey = "&Key=0123456789ABCDEF0123456789ABCDEF";

struct PostCase {
    const char *name;
    std::string body;
    const char *message; // null: usable
    int choice;
    // Null leaves the text unchecked, as in the yours and theirs cases. Neither this nor choice is
    // looked at when message is set.
    const char *edit;
};

TEST(ResolvePost, ReadsTheFieldsByName)
{
    // The form sends its buttons, check box and hidden fields after the
    // text; kAfter stands for them.
    const std::string kAfter = "&dwbFlag=&forceOption=0&markOption=0";
    // The accepted cases give choice 5 for yours, 4 for theirs and 0 for merged. Fields are split
    // before they are decoded: %26theirs%3D inside Edit becomes text and leaves the choice at 0.
    // Decoding runs once, so %2500 ends as the three characters %00, not as a NUL.
    const PostCase cases[] = {
        {"no body", "", "No data to write.", 0, nullptr},
        {"no key", "merged=Accept+Merged&Edit=x", "No security key", 0, nullptr},
        {"empty key", "merged=Accept+Merged&Key=&Edit=x", "No security key", 0, nullptr},
        {"yours", "yours=Accept+Yours" + kKey, nullptr, 5, nullptr},
        {"theirs", "theirs=Accept+Theirs" + kKey + "&Edit=x" + kAfter, nullptr, 4, nullptr},
        {"theirs with another value", "theirs=Accept" + kKey, "Unable to process file data.", 0,
         nullptr},
        {"theirs only inside the text",
         "merged=Accept+Merged" + kKey + "&Edit=%26theirs%3DAccept%2BTheirs%26" + kAfter,
         nullptr, 0, "&theirs=Accept+Theirs&"},
        {"no text", "merged=Accept+Merged" + kKey, "Unable to process file data.", 0, nullptr},
        {"CR LF made LF, a lone CR kept", "merged=x" + kKey + "&Edit=a%0D%0Ab%0Dc%0D%0A" + kAfter,
         nullptr, 0, "a\nb\rc\n"},
        {"plus is a blank", "merged=x" + kKey + "&Edit=a+b%2B" + kAfter, nullptr, 0, "a b+"},
        {"an encoded NUL", "merged=x" + kKey + "&Edit=a%00b" + kAfter,
         "The edited text holds a NUL byte", 0, nullptr},
        {"a percent sign before two zeros", "merged=x" + kKey + "&Edit=a%2500b" + kAfter, nullptr,
         0, "a%00b"},
        {"an encoded NUL in another field", "merged=x" + kKey + "&Edit=a&other=%00", nullptr, 0,
         "a"},
        {"bad whitespace flag", "merged=x" + kKey + "&Edit=a&dwbFlag=-f", "Invalid whitespace flag",
         0, nullptr},
        {"whitespace flag with more", "merged=x" + kKey + "&Edit=a&dwbFlag=-dw+-at",
         "Invalid whitespace flag", 0, nullptr},
        {"markers without the box",
         "merged=x" + kKey +
             "&Edit=%3E%3E%3E%3E+ORIGINAL+a%0A%3D%3D%3D%3D+THEIRS+b%0A"
             "%3D%3D%3D%3D+YOURS+c%0A" + kAfter,
         "The Merged file still contains conflicts", 0, nullptr},
        {"markers with the box",
         "merged=x" + kKey +
             "&Edit=%3E%3E%3E%3E+ORIGINAL+a%0A%3D%3D%3D%3D+THEIRS+b%0A"
             "%3D%3D%3D%3D+YOURS+c%0A&conflictsOK=y",
         nullptr, 0, ">>>> ORIGINAL a\n==== THEIRS b\n==== YOURS c\n"},
        // A text that no field follows may have been cut short: whatever
        // the button, the post is refused.
        {"text last", "merged=Accept+Merged" + kKey + "&Edit=a%0Ab", "Unable to process file data.",
         0, nullptr},
        {"text last, empty", "merged=Accept+Merged" + kKey + "&Edit=",
         "Unable to process file data.", 0, nullptr},
        {"text last, then an ampersand", "merged=Accept+Merged" + kKey + "&Edit=a&",
         "Unable to process file data.", 0, nullptr},
        {"text last, then a name cut short", "merged=Accept+Merged" + kKey + "&Edit=a&dwbFl",
         "Unable to process file data.", 0, nullptr},
        {"text last, then no name", "merged=Accept+Merged" + kKey + "&Edit=a&=x",
         "Unable to process file data.", 0, nullptr},
        {"theirs, text last", "theirs=Accept+Theirs" + kKey + "&Edit=x",
         "Unable to process file data.", 0, nullptr},
        {"the text's field before the key", "merged=x&Edit=a" + kKey, nullptr, 0, "a"},
    };
    for (const PostCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each body, so nothing left by an earlier case can make a later one
        // pass.
        q9wResolvePost post;
        const char *why = post.Parse(c.body.c_str());
        if (c.message) {
            ASSERT_NE(why, nullptr);
            // Only the start of the answer is compared, over the length of the expected message,
            // so Parse may add detail after it. The assertion above keeps a null pointer from
            // reaching std::string.
            EXPECT_EQ(std::string(why).compare(0, strlen(c.message), c.message), 0) << why;
            continue;
        }
        // The message is streamed only when the assertion fails, and then why is not null.
        ASSERT_EQ(why, nullptr) << why;
        EXPECT_EQ(post.choice, c.choice);
        EXPECT_EQ(post.key, "0123456789ABCDEF0123456789ABCDEF");
        if (c.edit) {
            // Built from pointer and length, so a NUL inside the text would show up as a
            // difference instead of cutting the comparison short.
            EXPECT_EQ(std::string(post.editText.Text(), post.editText.Length()), c.edit);
        }
    }
}

TEST(ResolvePost, FlagsComeFromTheirFields)
{
    q9wResolvePost post;
    ASSERT_EQ(post.Parse(("merged=x" + kKey +
                          "&Edit=a&dwbFlag=-db&forceOption=1&markOption=1&conflictsOK=y")
                             .c_str()),
              nullptr);
    EXPECT_EQ(post.whitespaceFlag, "-db");
    EXPECT_EQ(post.force, 1);
    EXPECT_EQ(post.mark, 1);
    EXPECT_EQ(post.conflictsOK, 1);
    // The opposite settings: markOption=y gives 0 where 1 gave 1, and without a dwbFlag field the
    // flag stays empty. The fields after Edit also keep this post from being refused as cut short.
    q9wResolvePost plain;
    ASSERT_EQ(plain.Parse(("merged=x" + kKey + "&Edit=a&forceOption=0&markOption=y").c_str()),
              nullptr);
    EXPECT_EQ(plain.force, 0);
    EXPECT_EQ(plain.mark, 0);
    EXPECT_EQ(plain.whitespaceFlag.Length(), 0);
}

TEST(ResolvePost, MarkersCountOnlyInTheirOrder)
{
    struct MarkerCase {
        const char *text;
        int has;
    };
    // A match needs ORIGINAL, THEIRS and YOURS in that order, with a blank after the signs. Other
    // lines may stand before or between them, and the closing <<<< is not required, as the second
    // case shows.
    const MarkerCase cases[] = {
        {">>>> ORIGINAL a\n==== THEIRS b\n==== YOURS c\n<<<<\n", 1},
        {"x\n>>>> ORIGINAL a\ny\n==== THEIRS b\n==== YOURS c\n", 1},
        {"==== YOURS c\n==== THEIRS b\n>>>> ORIGINAL a\n", 0},
        {">>>> ORIGINAL a\n==== YOURS c\n==== THEIRS b\n", 0},
        {">>>> ORIGINAL a\n==== THEIRS b\n", 0},
        {"no markers\n", 0},
        {">>>>ORIGINAL a\n====THEIRS b\n====YOURS c\n", 0},
    };
    for (const MarkerCase &c : cases)
        EXPECT_EQ(q9wResolvePost::HasMarkers(StrRef(c.text)), c.has) << c.text;
}

} // namespace
