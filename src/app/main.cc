#include "app/relays_mode.h"
#include "app/run.h"

int main(int argc, char** argv) {
  app::RunRelaysModeIfAsked(argc, argv);
  app::Run(argc, argv);
}
