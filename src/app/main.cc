/*
 * Picks the mode from the command line, once TakeConfigOption has run; with no mode asked for, Run
 * takes over.
 */
#include "app/explain_mode.h"
#include "app/relays_mode.h"
#include "app/run.h"
#include "app/urls_mode.h"

int main(int argc, char** argv) {
  app::TakeConfigOption(argc, argv);
  app::RunRelaysModeIfAsked(argc, argv);
  if (app::WantsUrlsMode(argc, argv)) app::RunUrlsMode(argc, argv);
  if (app::WantsExplainMode(argc, argv)) app::RunExplainMode(argc, argv);
  app::Run(argc, argv);
}
