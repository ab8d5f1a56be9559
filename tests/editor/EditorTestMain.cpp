/*
 * Passes the command line to the shared runner and returns its result.
 */
#include "FrameworkTestEnvironment.h"

int main (int argc, char** argv)
{
    return runTestsWithFramework (argc, argv);
}
