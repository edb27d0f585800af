// The launcher program: links the application's executable to the game build for this processor.
#include "launcher/OBApplication.h"

int main() {
    OBApplication application;
    application.finishLaunching();
    return 0;
}
