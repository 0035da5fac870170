/*
 * Runs the development service as a process of its own. It reads --port (default 8090, 0 for any
 * free port) and --data (the state folder, or a temporary one when empty), starts the service,
 * prints the base address and the demo login, and serves until the event loop ends.
 */
#include "DevService.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption("port", "Port to listen on (0: any free port).", "port", "8090");
    QCommandLineOption dataOption("data", "Folder for the service's state.", "dir");
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.process(app);

    DevService service(parser.value(dataOption));
    // A port value that is not a number converts to 0, so the service then takes any free port.
    if (!service.start(parser.value(portOption).toInt())) {
        QTextStream(stderr) << "cannot listen on port " << parser.value(portOption) << "\n";
        return 1;
    }
    QTextStream(stdout) << "listening on " << service.baseUrl() << "\n"
                        << "demo account: " << DevService::demoAccount << " / " << DevService::demoPassword << "\n"
                        << Qt::flush;
    return app.exec();
}
