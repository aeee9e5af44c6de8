#include "private_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

extern char** environ;

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

std::string Tail(const std::string& text, size_t n = 3000) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& ready) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// PostgreSQL will not run as root: services run as the package's own user then.
bool UserIds(const char* name, std::optional<uid_t>& uid, std::optional<gid_t>& gid) {
  if (::geteuid() != 0) return true;
  const passwd* pw = ::getpwnam(name);
  if (!pw) return false;
  uid = pw->pw_uid;
  gid = pw->pw_gid;
  return true;
}

void ChownTree(const std::filesystem::path& root, std::optional<uid_t> uid,
               std::optional<gid_t> gid) {
  if (!uid) return;
  std::error_code ec;
  (void)::chown(root.c_str(), *uid, *gid);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, ec)) {
    (void)::lchown(e.path().c_str(), *uid, *gid);
  }
}

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// True when a STOMP CONNECT to the loopback port is answered CONNECTED.
bool StompAnswers(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string connect = "CONNECT\naccept-version:1.2\nhost:/\n\n";
    if (::send(fd, connect.c_str(), connect.size() + 1, MSG_NOSIGNAL) > 0) {
      char buf[256];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      ok = n > 0 && std::string_view(buf, static_cast<size_t>(n)).starts_with("CONNECTED");
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

unsigned short FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// ---- ChildProcess ---------------------------------------------------------------------------

ChildProcess::~ChildProcess() { Stop(std::chrono::seconds(5)); }

bool ChildProcess::Start(const Options& o, std::string& error) {
  // Everything the child needs is built before fork: only async-signal-safe calls after it.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const std::string& e : o.env) envStrings.push_back(e);
  std::vector<char*> envp, argv;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = o.argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out = -1;
  int pipeFds[2] = {-1, -1};
  if (!o.logFile.empty()) {
    out = ::open(o.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
      error = "cannot open " + o.logFile;
      return false;
    }
    if (o.uid) (void)::fchown(out, *o.uid, *o.gid);
  } else {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      error = "pipe failed";
      return false;
    }
    out = pipeFds[1];
  }
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  mPid = ::fork();
  if (mPid < 0) {
    error = "fork failed";
    return false;
  }
  if (mPid == 0) {
    ::dup2(devNull, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (o.gid && (::setgroups(0, nullptr) != 0 || ::setgid(*o.gid) != 0)) ::_exit(126);
    if (o.uid && ::setuid(*o.uid) != 0) ::_exit(126);
    // After the change of user, which would clear it: the child dies with the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(125);
    if (!o.workDir.empty() && ::chdir(o.workDir.c_str()) != 0) ::_exit(124);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(devNull);
  if (pipeFds[0] >= 0) {
    ::close(pipeFds[1]);
    mReader = std::thread([this, fd = pipeFds[0]] {
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard lock(mMutex);
        mOutput.append(buf, static_cast<size_t>(n));
      }
      ::close(fd);
    });
  } else {
    ::close(out);
  }
  return true;
}

int ChildProcess::Reap(bool wait) {
  if (mPid <= 0) return -1;
  int status = 0;
  const pid_t r = ::waitpid(mPid, &status, wait ? 0 : WNOHANG);
  if (r != mPid) return -2;
  mPid = -1;
  if (mReader.joinable()) mReader.join();
  return status;
}

bool ChildProcess::running() {
  if (mPid <= 0) return false;
  return Reap(false) == -2;
}

int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (mPid <= 0) {
    if (mReader.joinable()) mReader.join();
    return -1;
  }
  const pid_t pid = mPid;
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (Clock::now() < deadline) {
    const int status = Reap(false);
    if (status != -2) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  return Reap(true);
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (mPid > 0 && Clock::now() < deadline) {
    const int status = Reap(false);
    if (status != -2) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
  return -1;
}

void ChildProcess::Kill() {
  if (mPid <= 0) return;
  ::kill(mPid, SIGKILL);
  Reap(true);
}

std::string ChildProcess::Output() {
  std::lock_guard lock(mMutex);
  return mOutput;
}

// ---- PrivatePostgres ------------------------------------------------------------------------

std::unique_ptr<PrivatePostgres> PrivatePostgres::Start(std::string& why) {
  std::unique_ptr<PrivatePostgres> pg(new PrivatePostgres());
  glob_t g{};
  if (::glob("/usr/lib/postgresql/*/bin/postgres", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    pg->mBin = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
  }
  globfree(&g);
  if (pg->mBin.empty() || !IsExecutable(pg->mBin + "/initdb")) {
    why =
        "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/postgres): "
        "scripts/install-deps.sh installs the postgresql package";
    return nullptr;
  }
  if (!UserIds("postgres", pg->mUid, pg->mGid)) {
    why = "running as root and there is no 'postgres' user to run PostgreSQL as";
    return nullptr;
  }
  const std::string data = pg->mDir.File("data");
  ChownTree(pg->mDir.path(), pg->mUid, pg->mGid);
  (void)::chmod(pg->mDir.path().c_str(), 0755);
  ChildProcess initdb;
  std::string error;
  initdb.Start({{pg->mBin + "/initdb", "-D", data, "-U", "arcane", "-A", "trust", "-E", "UTF8",
                 "--locale=C", "--no-sync"},
                {},
                {},
                pg->mUid,
                pg->mGid,
                pg->mDir.path().string()},
               error);
  initdb.Wait(std::chrono::seconds(120));
  if (!std::filesystem::exists(data + "/PG_VERSION")) {
    throw std::runtime_error("initdb failed: " + error + Tail(initdb.Output()));
  }
  pg->mPort = FreeLoopbackPort();
  if (!pg->Launch(error)) throw std::runtime_error("PostgreSQL did not start: " + error);
  return pg;
}

std::unique_ptr<PrivatePostgres> PrivatePostgres::StartWithDatabase(const std::string& database,
                                                                    std::string& why) {
  auto pg = Start(why);
  std::string error;
  if (pg && !pg->CreateDatabase(database, error)) {
    throw std::runtime_error("cannot create database " + database + ": " + error);
  }
  return pg;
}

PrivatePostgres::~PrivatePostgres() { Stop(); }

bool PrivatePostgres::Launch(std::string& error) {
  const std::string log = mDir.File("postgres.log");
  // fsync off: these databases are thrown away, and the tests kill the server, not PostgreSQL.
  if (!mProcess.Start({{mBin + "/postgres", "-D", mDir.File("data"), "-h", "127.0.0.1", "-p",
                        std::to_string(mPort), "-k", mDir.path().string(), "-c", "fsync=off", "-c",
                        "max_connections=50"},
                       {},
                       log,
                       mUid,
                       mGid,
                       mDir.path().string()},
                      error)) {
    return false;
  }
  const std::string ping = "host=127.0.0.1 port=" + std::to_string(mPort) +
                           " dbname=postgres user=arcane connect_timeout=2";
  if (WaitUntil(std::chrono::seconds(60),
                [&] { return !mProcess.running() || PQping(ping.c_str()) == PQPING_OK; }) &&
      mProcess.running()) {
    return true;
  }
  error = Tail(ReadFile(log));
  mProcess.Kill();
  return false;
}

std::string PrivatePostgres::Url(const std::string& database) const {
  return "postgresql://arcane@127.0.0.1:" + std::to_string(mPort) + "/" + database;
}

bool PrivatePostgres::CreateDatabase(const std::string& database, std::string& error) {
  PGconn* c = PQconnectdb(Url("postgres").c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    // The name is the test's own identifier, never outside input.
    PGresult* r = PQexec(c, ("CREATE DATABASE \"" + database + "\"").c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  if (!ok) error = PQerrorMessage(c);
  PQfinish(c);
  return ok;
}

void PrivatePostgres::Stop() {
  // SIGINT is PostgreSQL's fast shutdown: it ends the sessions and stops at once.
  if (mProcess.pid() > 0) ::kill(mProcess.pid(), SIGINT);
  mProcess.Stop(std::chrono::seconds(10));
}

void PrivatePostgres::StopImmediately() {
  if (mProcess.pid() > 0) ::kill(mProcess.pid(), SIGQUIT);
  mProcess.Stop(std::chrono::seconds(10));
}

void PrivatePostgres::Kill() { mProcess.Kill(); }

std::string PrivatePostgres::Log() const { return ReadFile(mDir.File("postgres.log")); }

bool PrivatePostgres::Restart(std::string& error) {
  Stop();
  return Launch(error);
}

// ---- PrivateRabbit --------------------------------------------------------------------------

std::unique_ptr<PrivateRabbit> PrivateRabbit::Start(std::string& why) {
  const std::string server = "/usr/lib/rabbitmq/bin/rabbitmq-server";
  glob_t g{};
  const bool stomp = ::glob("/usr/lib/rabbitmq/lib/rabbitmq_server-*/plugins/rabbitmq_stomp-*", 0,
                            nullptr, &g) == 0 &&
                     g.gl_pathc > 0;
  globfree(&g);
  if (!IsExecutable(server) || !stomp || !IsExecutable("/usr/bin/epmd")) {
    why = "RabbitMQ with its STOMP plugin is not installed (no " + server +
          "): scripts/install-deps.sh installs the rabbitmq-server package";
    return nullptr;
  }
  std::unique_ptr<PrivateRabbit> rabbit(new PrivateRabbit());
  rabbit->mStompPort = FreeLoopbackPort();
  rabbit->mEpmdPort = FreeLoopbackPort();
  rabbit->mDistPort = FreeLoopbackPort();
  const auto& dir = rabbit->mDir;
  std::filesystem::create_directories(dir.path() / "mnesia");
  std::filesystem::create_directories(dir.path() / "log");
  {
    std::ofstream conf(dir.File("rabbitmq.conf"));
    conf << "listeners.tcp = none\n"
         << "stomp.listeners.tcp.1 = 127.0.0.1:" << rabbit->mStompPort << "\n"
         << "log.console = true\nlog.console.level = warning\nlog.file = false\n";
    std::ofstream plugins(dir.File("enabled_plugins"));
    plugins << "[rabbitmq_stomp].\n";
    // The node's own cookie; a fixed one in a private folder is enough on loopback.
    std::ofstream cookie(dir.File(".erlang.cookie"));
    cookie << "ARCANETESTCOOKIE" << ::getpid() << "\n";
  }
  (void)::chmod(dir.File(".erlang.cookie").c_str(), 0400);
  std::string error;
  if (!rabbit->Launch(error)) throw std::runtime_error("RabbitMQ did not start: " + error);
  return rabbit;
}

PrivateRabbit::~PrivateRabbit() { Stop(); }

bool PrivateRabbit::Launch(std::string& error) {
  const std::string log = mDir.File("rabbitmq.log");
  // Its own port mapper on loopback, so the node never starts (or meets) a shared one.
  if (!mEpmd.running() &&
      !mEpmd.Start({{"/usr/bin/epmd", "-port", std::to_string(mEpmdPort), "-address", "127.0.0.1"},
                    {},
                    mDir.File("epmd.log"),
                    {},
                    {},
                    mDir.path().string()},
                   error)) {
    return false;
  }
  const std::string epmd = "ERL_EPMD_PORT=" + std::to_string(mEpmdPort);
  const auto dir = mDir.path().string();
  if (!mNode.Start(
          {{"/usr/lib/rabbitmq/bin/rabbitmq-server"},
           {"HOME=" + dir, epmd, "ERL_EPMD_ADDRESS=127.0.0.1",
            // Run the VM in place of the script, so the PID is the node's.
            "RUNNING_UNDER_SYSTEMD=1",
            "RABBITMQ_NODENAME=arcane-test-" + std::to_string(::getpid()) + "@localhost",
            "RABBITMQ_NODE_IP_ADDRESS=127.0.0.1", "RABBITMQ_DIST_PORT=" + std::to_string(mDistPort),
            "RABBITMQ_MNESIA_BASE=" + dir + "/mnesia", "RABBITMQ_LOG_BASE=" + dir + "/log",
            "RABBITMQ_CONFIG_FILE=" + dir + "/rabbitmq.conf",
            "RABBITMQ_ENABLED_PLUGINS_FILE=" + dir + "/enabled_plugins",
            "RABBITMQ_PID_FILE=" + dir + "/rabbitmq.pid",
            "RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS=-kernel inet_dist_use_interface "
            "{127,0,0,1}"},
           log,
           {},
           {},
           dir},
          error)) {
    return false;
  }
  // A node takes a few seconds to start, and over a minute on a loaded machine.
  if (WaitUntil(std::chrono::seconds(180),
                [&] { return !mNode.running() || StompAnswers(mStompPort); }) &&
      mNode.running()) {
    return true;
  }
  error = Tail(ReadFile(log));
  mNode.Kill();
  return false;
}

std::string PrivateRabbit::StompUrl() const {
  return "stomp://127.0.0.1:" + std::to_string(mStompPort);
}

void PrivateRabbit::Stop() {
  mNode.Stop(std::chrono::seconds(15));
  mEpmd.Stop(std::chrono::seconds(2));
}

bool PrivateRabbit::Restart(std::string& error) {
  mNode.Stop(std::chrono::seconds(15));
  return Launch(error);
}

// ---- ServerChild ----------------------------------------------------------------------------

std::string ArcaneServerBinary() {
  if (const char* dir = std::getenv("ARCANE_BINARY_DIR")) {
    return std::string(dir) + "/server/arcane-server";
  }
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "server" / "arcane-server").string();
}

bool ServerChild::Start(const std::vector<std::string>& flags, std::string& error) {
  std::vector<std::string> argv = {ArcaneServerBinary(), "--port", "0", "--threads", "2"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  if (!mProcess.Start({argv, {}, {}, {}, {}, {}}, error)) return false;
  const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  std::smatch m;
  const bool up = WaitUntil(std::chrono::seconds(30), [&] {
    const std::string out = mProcess.Output();
    if (std::regex_search(out, m, listening)) {
      mPort = static_cast<unsigned short>(std::stoi(m[1]));
      return true;
    }
    return !mProcess.running();
  });
  if (up && mPort != 0) return true;
  error = "arcane-server did not start: " + Tail(mProcess.Output());
  mProcess.Kill();
  return false;
}

}  // namespace server_test
