#pragma once

namespace kestrune
{
/** What a host's call into a C entry point returns when it fails (memory ran out), instead of an
    exception unwinding into the host. */
template <typename Result, typename Call>
Result orOnFailure (Result failed, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failed;
    }
}

/** The same for a call that returns nothing: a failure is dropped at the boundary. */
template <typename Call>
void ignoringFailure (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}
} // namespace kestrune
