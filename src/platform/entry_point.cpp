// The program's entry point: the platform layer's main runs the application object.
#include "platform/app.h"

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
