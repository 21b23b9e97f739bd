/*
 * Pins the texts held by Q9Tag and ties the service table of a connection to those same names, in
 * order, so a name changed on one side only fails here.
 */
#include "client/q9tag.h"

#include <cstring>
#include <gtest/gtest.h>

#include "client/rpc.h"

namespace {

TEST(Q9Tag, NamesHoldTheirTexts)
{
    EXPECT_STREQ(Q9Tag::l_client, "71");
    EXPECT_STREQ(Q9Tag::v_handle, "handle");
    EXPECT_STREQ(Q9Tag::v_func, "func");
    EXPECT_STREQ(Q9Tag::p_flush1, "flush1");
    EXPECT_STREQ(Q9Tag::u_fstat, "fstat");
    EXPECT_STREQ(Q9Tag::c_OpenDiff, "client-OpenDiff");
    EXPECT_STREQ(Q9Tag::c_SSO, "client-SSO");
}

TEST(Q9Tag, EveryServiceOfAConnectionHasItsName)
{
    const char *const names[] = {Q9Tag::p_compress1, Q9Tag::p_compress2, Q9Tag::p_echo,
                                 Q9Tag::p_flush1,    Q9Tag::p_flush2,    Q9Tag::p_protocol,
                                 Q9Tag::p_release,   Q9Tag::p_release2};
    int rows = 0;
    for (const RpcDispatch *d = rpcServices; d->name; ++d, ++rows) {
        // Stops before names[8] would be read; the count after the loop catches a table that is
        // too short.
        ASSERT_LT(rows, 8);
        EXPECT_STREQ(d->name, names[rows]);
        EXPECT_NE(d->function, nullptr);
    }
    EXPECT_EQ(rows, 8);
}

} // namespace
