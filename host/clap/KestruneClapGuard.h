#pragma once

namespace kestrune::clap
{
/** Runs call for a C entry point: an exception stops here and the host gets fallback. */
template <typename Result, typename Call>
Result guarded (Result fallback, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return fallback;
    }
}

template <typename Call>
void guardedVoid (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}
} // namespace kestrune::clap
