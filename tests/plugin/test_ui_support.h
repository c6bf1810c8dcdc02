#pragma once

// Helpers for the editor tests: images of components, an optional PNG dump for looking at
// them, and a private preset root so no test touches the user's folders.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace uitest
{
/** Writes the image to $KESTRUNE_UI_SNAPSHOT_DIR/<name>.png when that variable is set. */
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const char* dir = std::getenv ("KESTRUNE_UI_SNAPSHOT_DIR");

    if (dir == nullptr || *dir == 0)
        return;

    const auto file = juce::File (dir).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A transparent image with something drawn into it. */
template <class Draw>
juce::Image draw (int width, int height, Draw&& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** Largest alpha in a region: does anything show there at all? */
inline int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

/** Pixels in a region that are close to a colour (every channel within tolerance). */
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                      int tolerance = 8)
{
    int result = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance
                && std::abs (c.getAlpha() - colour.getAlpha()) <= tolerance)
                ++result;
        }

    return result;
}

/** Points the preset folders at a fresh temporary tree for as long as it lives. */
class ScopedPresetRoot
{
public:
    ScopedPresetRoot()
        : root (juce::File::createTempFile ("kestrune-ui-presets"))
    {
        root.createDirectory();
        previous = std::getenv ("KESTRUNE_PRESET_ROOT") != nullptr
                       ? juce::String (std::getenv ("KESTRUNE_PRESET_ROOT"))
                       : juce::String();
        setenv ("KESTRUNE_PRESET_ROOT", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedPresetRoot()
    {
        if (previous.isNotEmpty())
            setenv ("KESTRUNE_PRESET_ROOT", previous.toRawUTF8(), 1);
        else
            unsetenv ("KESTRUNE_PRESET_ROOT");

        root.deleteRecursively();
    }

    /** The folder of one kind for a plug-in, as the library lays it out below the root. */
    juce::File folder (const juce::String& pluginName, const char* kind) const
    {
        return root.getChildFile ("Kestrune Audio")
            .getChildFile (pluginName)
            .getChildFile ("Presets")
            .getChildFile (kind);
    }

    const juce::File root;

private:
    juce::String previous;
};
} // namespace uitest
