#pragma once

#include "KMod_Parameter.h"

#include <iterator>

/** The shape of a plug-in's parameter table: one row per host index with every fact hosts, files,
    the editor and the tools read about that parameter. Each plug-in fills its own table in its own
    folder; the processor core, the state document, the value texts, the editors, the wrappers and
    the tools all read it from there. Plain C++, so the engines' records can be checked against it.

    Rows are written with the named setters below, so a table reads as what each value means:

        row ("Mix", "Mix").range (0.0f, 100.0f, 50.0f, kWarpLinear).number ("%", 1).help ("...")
*/
namespace kestrune
{
/** A name a parameter shows in place of a number, with the normalised value it stands for. */
struct NamedValue
{
    const char* name;
    float normalised;
};

/** How the value text of a parameter reads. */
enum class TextForm
{
    /** The engine value with fixed decimals, then a blank and the unit (no blank without a unit). */
    number,
    /** Whole tens of hertz, halves to even: 125 Hz reads 120 Hz, 135 Hz reads 140 Hz. */
    tensOfHertz,
    /** One of a list of names, by the whole part of the engine value. */
    names,
    /** An on/off switch: the first name from an engine value of 0.5 (normalised 1), the second
        below it (normalised 0). */
    toggle,
};

/** Which name an engine value beyond the list shows. */
enum class PastTheEnd
{
    showsFirst,
    showsLast,
};

/** How hosts present a parameter. */
enum class HostControl
{
    knob,
    /** A menu: hosts list the choices and step through them. */
    selector,
    /** On or off. */
    toggle,
};

/** Whether hosts show and automate a parameter. */
enum class HostAccess
{
    automatable,
    /** Reserved: neither shown nor automated. */
    hidden,
};

struct ParameterRow
{
    /** The name hosts, automation, LV2 port symbols and the settings document's attribute use. */
    const char* hostName = "";
    /** The name a host's generic controls show, as the editor labels the control. */
    const char* caption = "";

    /** Range, default and warp in engine units; the processor checks its engine's records against them. */
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    KMod_WarpType warp = kWarpLinear;
    /** The normalised default hosts see; negative: the default value's own normalised value. */
    float hostDefault = -1.0f;

    TextForm text = TextForm::number;
    /** Unit after the number ("%", "Hz", "ms"), without the blank; empty for none. */
    const char* unit = "";
    int decimals = 1;

    /** Names of a names or toggle parameter, by engine value: names[k] stands for engine value
        firstNamedValue + k, whose normalised value is that over the range's span. */
    const char* const* names = nullptr;
    int numNames = 0;
    int firstNamedValue = 0;
    PastTheEnd pastTheEnd = PastTheEnd::showsFirst;
    /** The text the off state of a toggle shows where it differs from the name typed. */
    const char* offShown = nullptr;

    /** The editor's menu order as engine values, and the labels the menu shows by engine value
        (nullptr: the names). No menu: the names in their own order. Hosts list every name. */
    const int* menuOrder = nullptr;
    int menuLength = 0;
    const char* const* menuLabels = nullptr;

    HostControl control = HostControl::knob;
    /** Stepped parameters: the evenly spaced normalised values hosts step through; 0: continuous. */
    int numSteps = 0;
    HostAccess access = HostAccess::automatable;

    /** The editor panel the control sits in, as hosts that group parameters show it ("" for none),
        and the caption printed over the control (nullptr: none). */
    const char* group = "";
    const char* panelCaption = nullptr;
    /** The help text the editor's hint strip and hosts show; nullptr: none. */
    const char* help = nullptr;

    // --- Named setters ------------------------------------------------------------------------
    constexpr ParameterRow range (float lo, float hi, float def, KMod_WarpType w) const
    {
        auto r = *this;
        r.minimum = lo, r.maximum = hi, r.defaultValue = def, r.warp = w;
        return r;
    }
    constexpr ParameterRow hostDefaultOf (float normalised) const
    {
        auto r = *this;
        r.hostDefault = normalised;
        return r;
    }
    constexpr ParameterRow number (const char* unitText, int numDecimals) const
    {
        auto r = *this;
        r.text = TextForm::number, r.unit = unitText, r.decimals = numDecimals;
        return r;
    }
    constexpr ParameterRow tensOfHertz() const
    {
        auto r = *this;
        r.text = TextForm::tensOfHertz, r.unit = "Hz", r.decimals = 0;
        return r;
    }
    template <int N>
    constexpr ParameterRow named (const char* const (&list)[N], int firstValue, PastTheEnd past) const
    {
        auto r = *this;
        r.text = TextForm::names, r.names = list, r.numNames = N, r.firstNamedValue = firstValue;
        r.pastTheEnd = past;
        return r;
    }
    /** The names of on and off as typed; shownWhenOff as off shows where it differs. */
    constexpr ParameterRow toggle (const char* const (&onOff)[2], const char* shownWhenOff) const
    {
        auto r = *this;
        r.text = TextForm::toggle, r.names = onOff, r.numNames = 2, r.offShown = shownWhenOff;
        r.control = HostControl::toggle, r.numSteps = 2;
        return r;
    }
    template <int N>
    constexpr ParameterRow menu (const int (&order)[N], const char* const* labels) const
    {
        auto r = *this;
        r.menuOrder = order, r.menuLength = N, r.menuLabels = labels;
        return r;
    }
    constexpr ParameterRow selector (int steps) const
    {
        auto r = *this;
        r.control = HostControl::selector, r.numSteps = steps;
        return r;
    }
    constexpr ParameterRow hidden() const
    {
        auto r = *this;
        r.access = HostAccess::hidden;
        return r;
    }
    constexpr ParameterRow panel (const char* groupName, const char* captionText) const
    {
        auto r = *this;
        r.group = groupName, r.panelCaption = captionText;
        return r;
    }
    constexpr ParameterRow captioned (const char* captionText) const
    {
        auto r = *this;
        r.panelCaption = captionText;
        return r;
    }
    constexpr ParameterRow helpText (const char* helpToShow) const
    {
        auto r = *this;
        r.help = helpToShow;
        return r;
    }

    /** The normalised value name k stands for. */
    constexpr float normalisedOfName (int k) const
    {
        return text == TextForm::toggle ? (k == 0 ? 1.0f : 0.0f)
                                        : (float) (firstNamedValue + k) / (maximum - minimum);
    }
};

constexpr ParameterRow row (const char* hostName, const char* caption)
{
    ParameterRow r;
    r.hostName = hostName, r.caption = caption;
    return r;
}

/** A plug-in's whole table. */
struct ParameterTable
{
    const ParameterRow* rows;
    int numRows;

    constexpr const ParameterRow& operator[] (int index) const { return rows[index]; }
};
} // namespace kestrune
