/*
 * Runs the GoogleTest suite with JUCE initialised and its log routed into the results, so a
 * framework assertion fails the running test.
 */
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Assertions are compiled in and logged through juce::Logger: every one fails the running test.
    class AssertionsFailTests : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            if (message.startsWith ("JUCE Assertion failure"))
                ADD_FAILURE() << message;
            else
                std::cerr << message << std::endl;
        }
    };
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const juce::ScopedJuceInitialiser_GUI juce;
    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto result = RUN_ALL_TESTS();

    // JUCE holds a plain pointer to the logger, so it is unregistered before the local object
    // goes.
    juce::Logger::setCurrentLogger (nullptr);
    return result;
}
