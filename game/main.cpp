#include "game/startup.h"

int main(int argc, char **argv)
{
    return varnak_main(argc, argv);
}
