#include "platform/Log.h"

int main() {
    Platform::Log::Info("tralvo");
    return 0;
}
