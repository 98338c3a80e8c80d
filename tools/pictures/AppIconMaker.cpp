// Build-time tool: makes the app's icon in the desktop's icon sizes from the large logo picture,
// as hicolor/<size>x<size>/apps/<name>.png under the output folder.
//
// app_icon_maker <logo.png> <output folder> <name> <size>...

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    // The framework's best resampling reads four pixels around each point, so one step of at most
    // half the size averages every pixel it leaves out; a larger step in one go would skip some.
    juce::Image scaleDown (juce::Image picture, int size)
    {
        while (picture.getWidth() > size)
        {
            const auto next = juce::jmax (size, (picture.getWidth() + 1) / 2);
            picture = picture.rescaled (next, next, juce::Graphics::highResamplingQuality);
        }

        return picture;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 5)
    {
        std::cerr << "usage: app_icon_maker <logo.png> <output folder> <name> <size>...\n";
        return 2;
    }

    const auto logo = juce::ImageFileFormat::loadFrom (juce::File (argv[1]));

    if (! logo.isValid() || logo.getWidth() != logo.getHeight())
    {
        std::cerr << "cannot decode " << argv[1] << " as a square picture\n";
        return 1;
    }

    for (int i = 4; i < argc; ++i)
    {
        const auto size = juce::String (argv[i]).getIntValue();

        if (size <= 0 || size > logo.getWidth())
        {
            std::cerr << "no icon of size " << argv[i] << " can be made from a " << logo.getWidth() << "-pixel logo\n";
            return 1;
        }

        const auto file = juce::File (argv[2]).getChildFile ("hicolor")
                              .getChildFile (juce::String (size) + "x" + juce::String (size))
                              .getChildFile ("apps")
                              .getChildFile (juce::String (argv[3]) + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (scaleDown (logo, size), out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
