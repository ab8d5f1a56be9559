/*
 * Turns a failed thread start into false; thread must not already be joinable, or the assignment
 * terminates the program.
 */
#include "HelperThread.h"

#include <system_error>

bool startHelperThread (std::thread& thread, std::function<void()> body)
{
    try
    {
        thread = std::thread (std::move (body));
    }
    catch (const std::system_error&) // out of threads
    {
        return false;
    }
    return true;
}
