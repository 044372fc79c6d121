#include "tools/structure/structure.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trim_left(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The folder of a path from the root, with its slash; "" at the root.
std::string folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string{} : std::string(path.substr(0, slash + 1));
}

// "a/b/../c" to "a/c", "./x" to "x"; a path that climbs out of the root
// stays as it is.
std::string normal(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part == "." || part.empty()) {
            continue;
        }
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string joined;
    for (const std::string_view part : parts) {
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    return joined;
}

// The headers through which a program reaches Linux itself.
constexpr std::string_view kSystemCallHeaders[] = {
    "unistd.h",  "fcntl.h", "poll.h", "termios.h", "signal.h", "csignal", "dlfcn.h", "netdb.h",
    "pthread.h", "sys/",    "arpa/",  "netinet/",  "linux/",   "pty.h",   "spawn.h",
};

bool talks_to_linux(std::string_view header) {
    return std::any_of(
        std::begin(kSystemCallHeaders), std::end(kSystemCallHeaders),
        [&](std::string_view h) { return h.back() == '/' ? starts_with(header, h) : header == h; });
}

const LayerRule* rule_of(std::string_view file, const std::vector<LayerRule>& rules) {
    const LayerRule* best = nullptr;
    for (const LayerRule& rule : rules) {
        if (starts_with(file, rule.from) &&
            (best == nullptr || rule.from.size() > best->from.size())) {
            best = &rule;
        }
    }
    return best;
}

} // namespace

Includes parse_includes(std::string_view text) {
    Includes found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim_left(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line[0] != '#') {
            continue;
        }
        line = trim_left(line.substr(1));
        if (!starts_with(line, "include")) {
            continue;
        }
        line = trim_left(line.substr(7));
        if (line.empty() || (line[0] != '"' && line[0] != '<')) {
            continue;
        }
        const char close = line[0] == '"' ? '"' : '>';
        const std::size_t stop = line.find(close, 1);
        if (stop == std::string_view::npos) {
            continue;
        }
        std::string name(line.substr(1, stop - 1));
        (close == '"' ? found.project : found.system).push_back(std::move(name));
    }
    return found;
}

const std::vector<std::string_view> kFixFigures = {
    "monitor/first_fix.h",     "monitor/fix_", "monitor/wgs84.h", "monitor/bios_ticks.h",
    "serial/line_assembler.h", "nmea/",
};

// The layers as doc/architecture.md states them. A file outside every rule
// (the tests, the benchmarks, the fuzz targets, the tools) may include
// anything but the private headers below.
const std::vector<LayerRule> kLayerRules = {
    // The program as written for the PC.
    {"nmea/", {"nmea/", "serial/line_assembler.h"}},
    // The decoder writes the main loop's tz_offset (GGA and GLL bring a
    // negative offset into 0 to 23): the program's parts share MonitorState
    // that way by design.
    {"nmea/sentences.cpp", {"nmea/", "serial/line_assembler.h", "monitor/monitor_state.h"}},
    {"serial/line_assembler", {"serial/line_assembler.h"}},
    {"serial/", {"serial/", "monitor/serial_config.h", "platform/platform.h"}},
    {"monitor/", {"monitor/", "nmea/", "serial/", "platform/platform.h"}},
    // The fix page's figures: pure code, beside the decoder's.
    {"monitor/first_fix", kFixFigures},
    {"monitor/fix_", kFixFigures},
    {"monitor/wgs84", kFixFigures},
    // The fix page draws those figures into cells, as the other pages draw.
    {"monitor/fix_page", {"monitor/", "nmea/", "serial/", "platform/platform.h"}},
    // The PC, which never includes the program's headers.
    {"platform/", {"platform/"}},
    {"platform/pc/", {"platform/pc/", "platform/platform.h"}, true},
    {"platform/console/",
     {"platform/console/", "platform/pc/machine.h", "platform/platform.h"},
     true},
    // Linux at the edge. The sources and the terminal are rooms of their
    // own; the notes and the line's schedule include nothing of the host.
    {"platform/host/sources/", {"platform/host/sources/", "platform/host/line_schedule.h"}},
    {"platform/host/terminal/", {"platform/host/terminal/", "platform/console/"}},
    {"platform/host/notes", {"platform/host/notes.h"}},
    {"platform/host/line_schedule", {"platform/host/line_schedule.h"}},
    {"platform/host/frame_pacing", {"platform/host/frame_pacing.h"}},
    // The PC's power switch calls the program's entry, hands the decoder and
    // the fix page the host's options for them (a reference point read as
    // the program reads one), and reads what the program asked of its port
    // and what its decoder turned away, for the notes at the end.
    {"platform/host/main.cpp",
     {"platform/", "monitor/monitor.h", "monitor/serial_config.h", "monitor/fix_reference.h",
      "monitor/fix_settings.h", "nmea/nmea.h"}},
};

const std::vector<PrivateHeaders> kPrivateHeaders = {
    {"platform/pc/private/", {"platform/pc/", "tests/platform/pc/"}},
};

std::vector<LayerViolation> check_layers(const SourceTree& tree,
                                         const std::vector<LayerRule>& rules,
                                         const std::vector<PrivateHeaders>& private_headers) {
    std::vector<LayerViolation> found;
    for (const auto& entry : tree) {
        const std::string& file = entry.first;
        const Includes& includes = entry.second;
        const std::string folder = folder_of(file);
        const LayerRule* rule = rule_of(file, rules);
        for (const std::string& written : includes.project) {
            // Beside the file if it is there, or if the path climbs from
            // there; else from the root.
            std::string header = normal(folder + written);
            if (!tree.contains(header) && !written.starts_with(".")) {
                header = normal(written);
            }
            for (const PrivateHeaders& p : private_headers) {
                if (starts_with(header, p.prefix) &&
                    std::none_of(p.included_from.begin(), p.included_from.end(),
                                 [&](std::string_view from) { return starts_with(file, from); })) {
                    found.push_back({file, header, "private to " + std::string(p.prefix)});
                }
            }
            if (rule == nullptr) {
                continue;
            }
            const bool allowed =
                std::any_of(rule->may_include.begin(), rule->may_include.end(),
                            [&](std::string_view prefix) { return starts_with(header, prefix); });
            if (!allowed) {
                found.push_back({file, header, "not below " + std::string(rule->from)});
            }
        }
        if (rule != nullptr && rule->no_system_calls) {
            for (const std::string& header : includes.system) {
                if (talks_to_linux(header)) {
                    found.push_back({file, "<" + header + ">",
                                     std::string(rule->from) + " makes no system calls"});
                }
            }
        }
    }
    return found;
}

std::vector<std::vector<std::string>> find_cycles(const Graph& graph) {
    // Tarjan's strongly connected components.
    std::map<std::string, int> index;
    std::map<std::string, int> low;
    std::set<std::string> on_stack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> parts;
    int next = 0;
    const std::function<void(const std::string&)> visit = [&](const std::string& node) {
        index[node] = low[node] = next++;
        stack.push_back(node);
        on_stack.insert(node);
        if (const auto edges = graph.find(node); edges != graph.end()) {
            for (const std::string& to : edges->second) {
                if (!index.contains(to)) {
                    visit(to);
                    low[node] = std::min(low[node], low[to]);
                } else if (on_stack.contains(to)) {
                    low[node] = std::min(low[node], index[to]);
                }
            }
        }
        if (low[node] == index[node]) {
            std::vector<std::string> part;
            std::string member;
            do {
                member = stack.back();
                stack.pop_back();
                on_stack.erase(member);
                part.push_back(member);
            } while (member != node);
            if (part.size() > 1) {
                std::sort(part.begin(), part.end());
                parts.push_back(std::move(part));
            }
        }
    };
    for (const auto& [node, edges] : graph) {
        if (!index.contains(node)) {
            visit(node);
        }
    }
    std::sort(parts.begin(), parts.end());
    return parts;
}

std::vector<std::string> path_between(const Graph& graph, const std::string& from,
                                      const std::string& to) {
    std::map<std::string, std::string> came_from{{from, from}};
    std::deque<std::string> queue{from};
    while (!queue.empty()) {
        const std::string node = queue.front();
        queue.pop_front();
        const auto edges = graph.find(node);
        if (edges == graph.end()) {
            continue;
        }
        for (const std::string& next : edges->second) {
            if (came_from.contains(next)) {
                continue;
            }
            came_from[next] = node;
            if (next == to) {
                std::vector<std::string> path{to};
                for (std::string at = to; at != from;) {
                    at = came_from[at];
                    path.push_back(at);
                }
                std::reverse(path.begin(), path.end());
                return path;
            }
            queue.push_back(next);
        }
    }
    return {};
}

Graph include_graph(const SourceTree& tree) {
    Graph graph;
    for (const auto& [file, includes] : tree) {
        std::set<std::string>& edges = graph[file];
        const std::string folder = folder_of(file);
        for (const std::string& written : includes.project) {
            for (const std::string& candidate : {normal(folder + written), normal(written)}) {
                if (tree.contains(candidate)) {
                    edges.insert(candidate);
                    break;
                }
            }
        }
    }
    return graph;
}

std::string module_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.find('.', slash == std::string_view::npos ? 0 : slash);
    std::string module(path.substr(0, dot));
    constexpr std::string_view kPrivate = "/private/";
    if (const std::size_t at = module.rfind(kPrivate);
        at != std::string::npos && module.find('/', at + kPrivate.size()) == std::string::npos) {
        module.erase(at, kPrivate.size() - 1);
    }
    return module;
}

Graph by_module(const Graph& files) {
    Graph modules;
    for (const auto& [file, edges] : files) {
        const std::string from = module_of(file);
        std::set<std::string>& out = modules[from];
        for (const std::string& to : edges) {
            if (std::string m = module_of(to); m != from) {
                out.insert(std::move(m));
            }
        }
    }
    return modules;
}

std::map<std::string, ObjectSymbols> parse_nm(std::string_view output) {
    std::map<std::string, ObjectSymbols> objects;
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
        // "path/libvandrel_pc.a[cpu.cpp.o]: _Z6port_int T 0000000000000120 0000000000000031"
        const std::size_t open = line.find('[');
        const std::size_t close = line.find("]: ");
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            continue;
        }
        std::string_view archive = line.substr(0, open);
        archive = archive.substr(archive.rfind('/') + 1);
        if (starts_with(archive, "lib")) {
            archive.remove_prefix(3);
        }
        archive = archive.substr(0, archive.rfind(".a"));
        std::string_view member = line.substr(open + 1, close - open - 1);
        member = member.substr(0, member.find('.'));
        const std::string_view rest = line.substr(close + 3);
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos || space + 1 >= rest.size()) {
            continue;
        }
        const std::string symbol(rest.substr(0, space));
        const char type = rest[space + 1];
        ObjectSymbols& object = objects[std::string(archive) + "/" + std::string(member)];
        if (type == 'U') {
            object.used.insert(symbol);
        } else if (type == 'T' || type == 'D' || type == 'B' || type == 'R') {
            object.defined.insert(symbol);
        }
    }
    return objects;
}

Graph use_graph(const std::map<std::string, ObjectSymbols>& objects) {
    std::map<std::string, std::string> owner;
    for (const auto& [name, symbols] : objects) {
        for (const std::string& symbol : symbols.defined) {
            owner.emplace(symbol, name);
        }
    }
    Graph graph;
    for (const auto& [name, symbols] : objects) {
        std::set<std::string>& edges = graph[name];
        for (const std::string& symbol : symbols.used) {
            if (const auto o = owner.find(symbol); o != owner.end() && o->second != name) {
                edges.insert(o->second);
            }
        }
    }
    return graph;
}
