#include "commands.h"

// Started by `qvtool sync`; the arguments are those after the word "sync".
int main(int argc, char* argv[])
{
    return qvtool::runSync(qvtool::Args(argv + 1, argv + argc));
}
