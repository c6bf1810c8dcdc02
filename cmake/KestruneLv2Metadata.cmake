# Adds what hosts file and label a plug-in by to the dsp.ttl that JUCE's LV2 helper has just written:
# the plug-in class, licence, one-line description and the units of parameters.
# usage: cmake -DBUNDLE=<X.lv2> -DMETADATA=<file setting CLASS, LICENSE, SHORTDESC, UNITS> -P this file
# UNITS is a list of "<parameter symbol>=<unit>" with units from the LV2 units vocabulary.

include("${METADATA}")

set(dsp "${BUNDLE}/dsp.ttl")
file(READ "${dsp}" ttl)

# The helper rewrites the file on every link; a file that already carries the licence is done.
string(FIND "${ttl}" "doap:license" done)
if(NOT done EQUAL -1)
    return()
endif()

function(replace_once from to)
    string(FIND "${ttl}" "${from}" first)
    string(FIND "${ttl}" "${from}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${dsp}: expected exactly one \"${from}\"")
    endif()
    string(REPLACE "${from}" "${to}" result "${ttl}")
    set(ttl "${result}" PARENT_SCOPE)
endfunction()

replace_once("\ta lv2:Plugin ;\n"
    "\ta lv2:Plugin , lv2:${CLASS} ;\n\tdoap:license <${LICENSE}> ;\n\tdoap:shortdesc \"${SHORTDESC}\" ;\n")

foreach(entry IN LISTS UNITS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 symbol)
    list(GET pair 1 unit)
    replace_once("plug:${symbol}\n\ta lv2:Parameter ;\n"
        "plug:${symbol}\n\ta lv2:Parameter ;\n\tunits:unit units:${unit} ;\n")
endforeach()

file(WRITE "${dsp}" "${ttl}")
