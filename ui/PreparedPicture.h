#pragma once

#include <juce_graphics/juce_graphics.h>

#include "resources/PreparedPictures.h"

// The picture prepared at build time as an image: inflated once per process and shared through the
// framework's image cache like any other picture. Null when it does not inflate. Message thread.
juce::Image loadPreparedPicture (const PreparedPictures::Picture& picture);

// The picture inflated into an image of its own, which nothing else keeps: it goes when its last
// user lets it go. Null when it does not inflate. Any thread.
juce::Image inflatePreparedPicture (const PreparedPictures::Picture& picture);
