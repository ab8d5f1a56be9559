#pragma once

#include <functional>
#include <thread>

// How a render's second core gets its thread: starts body on thread, or
// returns false when no thread could be started (the system is out of
// threads), and then nothing runs and the render keeps to one core. The
// runners take startHelperThread unless told otherwise; a test hands them a
// starter that fails.
using HelperThreadStarter = std::function<bool (std::thread& thread, std::function<void()> body)>;

bool startHelperThread (std::thread& thread, std::function<void()> body);
