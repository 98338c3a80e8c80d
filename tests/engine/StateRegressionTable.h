#pragma once

#include <array>
#include <optional>

// Every state block that ever broke the restoring rules (most found by the state fuzzer): the
// blocks are in tests/engine/state-regressions, named for what they did; its README says what each
// one broke. A row says whether the block is refused (nothing changes) or which values it restores,
// and the path it leaves named as missing when it names a file that is not there and keeps a copy
// of it that must not play.
namespace StateRegressionTable
{
    constexpr const char* parameterIDs[] { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    using Values = std::array<float, 4>;

    // Where every row starts: a sample playing and values no row restores (an attack short enough
    // for a host's first block of a note to sound).
    constexpr Values startingValues { 0.01f, 0.5f, 0.9f, 0.2f };

    struct Row
    {
        const char* file;
        std::optional<Values> restored; // none: refused
        const char* missingSample = ""; // the path named as missing afterwards
    };

    inline const Row rows[] {
        { "not-utf8-over-read.state", std::nullopt },
        { "second-declaration-hang.state", std::nullopt },
        { "exponent-overflow.state", Values { 0.0f, 1.5f, 0.25f, 3.0f } },
        { "kept-copy-holding-far-more-than-it-claims.state", Values { 0.1f, 1.0f, 0.5f, 1.0f },
          "/velloria-state-regressions/missing/hostile.wav" },
        { "kept-copy-longer-than-ten-seconds.state", Values { 0.2f, 0.5f, 0.75f, 0.5f },
          "/velloria-state-regressions/missing/fifty seconds.wav" },
        { "kept-copy-beyond-the-loaders-bound.state", Values { 0.3f, 2.0f, 0.25f, 0.5f },
          "/velloria-state-regressions/missing/loud.wav" },
    };
}
