/*
 * Draws a run's discharge as one picture per hour, with the display range asked for in a dialogue
 * or settled by options. Both ways read the parameters, open the result and check the hour count
 * and the file length before a range is chosen. One range then serves all the pictures, which
 * keeps the hours comparable. Finding it can mean walking through the result, so the file is
 * opened again before the drawing. The parser judges the words alone; the last hour is compared
 * with the length of the run once the parameters are known.
 */
#include "image_command.h"

#include <iostream>

#include "arguments.h"
#include "discharge_image.h"
#include "discharge_reader.h"
#include "output_folder.h"
#include "parameter_prefix.h"
#include "stage_lines.h"
#include "interruption.h"
#include "stop.h"

namespace runoff {

namespace {

// The help states the defaults that ImageCommand's initial values bring about: automatic range,
// hours from 1 to the end, current folder. Change them together.
constexpr ProgramText kProgram{
    "discharge_image",
    "Usage: discharge_image [--range MIN,MAX | --auto] [--hours A-B] [RUN_FOLDER]\n",
    R"(Draws one picture per simulated hour from RUN_FOLDER/output/dischargeHourly.bin
into RUN_FOLDER/output/image/ (which must exist), the same pictures as the program
draws without arguments for the same range. The console is that of the dialogue
without its questions. Without arguments, started inside a run's output/ folder,
it is the dialogue: it asks whether to type the range (the maximum first, then the
minimum) or to find it in all hours.

  RUN_FOLDER          the run folder, holding param-event.dat and output/ (default:
                      the current folder)

Options:
  --range MIN,MAX     the display range in m3/s, MIN below MAX (the dialogue's
                      typed range)
  --auto              find the range in all hours of the result (the default)
  --hours A-B         draw only hours A to B (from 1); the automatic range is still
                      found in all hours
  -h, --help          show this text
  --version           show the version

When standard error is a terminal, the stages of the work are shown there.

Exit status:
  0   the pictures are drawn (also after --help and --version)
  1   a stop: param-event.dat or the result cannot be read, the result is
      shorter than the run, or a picture cannot be written; the message on
      standard error
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                      the study area and the duration of the run
  RUN_FOLDER/output/dischargeHourly.bin
                      the hourly discharge of the run
  RUN_FOLDER/output/image/HOUR_discharge.ppm
                      a picture per hour, HOUR right-aligned in four places

Examples:
  $ discharge_image run
  $ discharge_image --range 0.5,120 --hours 24-48 run
)"};

// The plain program: the start-up echo, the dialogue and every picture.
int DrawByDialogue() {
  const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Image);
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) Stop("Discharge data cannot open.");
  // Max_time_counter grows in steps of 24. By the limit named in the message, 416 days (9984
  // hours) pass and 417 days (10008 hours) stop. The number in the text is separate from the
  // constant, here and in DrawByOptions.
  if (prefix.Max_time_counter > kMaximumPictureHours) Stop("Max_time_counter exceeds 10000!");
  if (DischargeResultIsShort(discharge, prefix)) Stop("Discharge data is shorter than the run.");
  const DisplayRange range = ChooseDisplayRange(discharge, prefix);
  // Opened a second time because choosing the range may have read through the frames. The "Read"
  // line is printed again, and a failed state left on the stream by that walk also ends here, with
  // the key wait.
  if (!OpenDischargeResult(discharge)) StopAfterKey("Discharge data cannot open.");
  DrawHours(discharge, prefix, range);
  CloseDischargeResult(discharge);
  std::cout << std::endl;
  std::cout << "Program ends!" << std::endl;
  return 0;
}

int DrawByOptions(const ImageCommand& command) {
  const bool stages = StandardErrorIsTerminal();
  EnterOutputFolder(command.runFolder);
  const ParameterPrefix prefix = ReadParameterPrefix(PrefixEcho::Image);
  DischargeStream discharge;
  if (!OpenDischargeResult(discharge)) StopWithoutResult(command.runFolder);
  if (prefix.Max_time_counter > kMaximumPictureHours) Stop("Max_time_counter exceeds 10000!");
  if (DischargeResultIsShort(discharge, prefix)) Stop("Discharge data is shorter than the run.");
  // A negative lastHour means that --hours was not given: a run of 2 days is then drawn up to hour
  // 48.
  const std::int64_t lastHour = command.lastHour < 0 ? prefix.Max_time_counter : command.lastHour;
  // For a run of 2 days, --hours 24-48 passes and 24-49 stops, before a range is searched for or a
  // picture drawn.
  if (lastHour > prefix.Max_time_counter) {
    Stop("--hours " + std::to_string(command.firstHour) + "-" + std::to_string(lastHour) +
         " goes past the last hour of the run, " + std::to_string(prefix.Max_time_counter) + ".");
  }
  // DisplayRange takes the maximum first, the reverse of the option's MIN,MAX. Without --range
  // both values are still 0 here and are replaced below.
  DisplayRange range{command.maximumDischarge, command.minimumDischarge};
  if (!command.typedRange) {
    ShowStage(stages, kProgram.name,
              "finding the range in " + std::to_string(prefix.Max_time_counter) + " hours");
    // Searches the whole run even when --hours picks a few, so that hour 30 looks the same drawn
    // alone as in the full set.
    range = FindDisplayRange(discharge, prefix);
  }
  // Closed for a typed range too, although nothing has been searched then, so that both cases
  // reach the drawing by the same close and reopen.
  CloseDischargeResult(discharge);
  AnnounceDisplayRange(range);
  if (!OpenDischargeResult(discharge)) Stop("Discharge data cannot open.");
  // A run of 0 days has last hour 0 and first hour 1; the test avoids announcing "hours 1 to 0".
  if (lastHour >= command.firstHour) {
    ShowStage(stages, kProgram.name,
              "drawing hours " + std::to_string(command.firstHour) + " to " +
                  std::to_string(lastHour));
  }
  DrawHours(discharge, prefix, range, command.firstHour, lastHour);
  CloseDischargeResult(discharge);
  std::cout << std::endl;
  std::cout << "Program ends!" << std::endl;
  ShowStage(stages, kProgram.name, "done");
  return 0;
}

}  // namespace

// Fills the command from the words and leaves the initial values where an option is absent. Help
// and version return as soon as they are met, before the conflict test at the end.
ImageCommand ParseImageCommand(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  ImageCommand command;
  int folders = 0;
  // Neither flag leaves this function: automatic serves the conflict test and hours the test for a
  // repeat. The caller sees the automatic range as typedRange being false.
  bool automatic = false, hours = false;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (TakeCommonArgument(argument, command.runFolder, folders, command.request)) {
      if (command.request != Request::Run) return command;
    } else if (argument.name == "--range") {
      if (command.typedRange) FailUsage("--range given twice");
      const FloatPair range = ParseFloatRange(argument.name, OptionValue(line, argument));
      command.typedRange = true;
      command.minimumDischarge = range.first;
      command.maximumDischarge = range.second;
    } else if (argument.name == "--auto") {
      ExpectNoValue(argument);
      automatic = true;
    } else if (argument.name == "--hours") {
      if (hours) FailUsage("--hours given twice");
      const WholePair range = ParseWholeRange(argument.name, OptionValue(line, argument));
      hours = true;
      command.firstHour = range.first;
      command.lastHour = range.second;
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  // Tested after the loop, so that the two options are refused in either order.
  if (automatic && command.typedRange) FailUsage("--range and --auto exclude each other");
  return command;
}

int RunImageProgram(int argc, const char* const* argv) {
  if (argc <= 1) {
    HandleInterrupts(kProgram.name);  // the word on standard error, off the console
    return RunUntilStop(std::cout, DrawByDialogue);
  }
  // Parsing and drawing both run inside the callable, which puts usage errors and stops alike
  // under RunOptionMode.
  return RunOptionMode(kProgram, [&] {
    const ImageCommand command = ParseImageCommand(argc, argv);
    if (command.request != Request::Run) return ShowRequest(kProgram, command.request);
    return DrawByOptions(command);
  });
}

}  // namespace runoff
