#pragma once

#include "StderrAssertionWatch.h"

#include <gtest/gtest.h>

// A test fails on any assertion a hosted plug-in printed while it ran: loading, using and
// destroying instances, on whatever thread the host does each.
class PluginHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        watch().takeAssertions();
    }

    void TearDown() override
    {
        for (const auto& line : watch().takeAssertions())
            ADD_FAILURE() << "the plug-in printed: " << line;
    }

private:
    static StderrAssertionWatch& watch()
    {
        static StderrAssertionWatch stderrWatch;
        return stderrWatch;
    }
};
