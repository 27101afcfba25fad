-- Loaded into mpv by bench/seek.sh: once the file plays, seeks exactly to each of
-- the targets in script-opts seek-targets (milliseconds, apart by slashes), timing each
-- from the seek command to mpv's playback-restart (the target's first frame out and
-- the audio under way), with a moment of playing between seeks; then quits.
local targets = {}
for ms in string.gmatch(mp.get_opt("seek-targets") or "", "[^/]+") do table.insert(targets, tonumber(ms)) end
local next_target = 1
local sought_at = nil

local function seek()
    if next_target > #targets then
        mp.command("quit")
        return
    end
    sought_at = mp.get_time()
    mp.commandv("seek", string.format("%.3f", targets[next_target] / 1000), "absolute+exact")
end

mp.register_event("playback-restart", function()
    if sought_at ~= nil then
        io.stdout:write(string.format("seek_ms=%d:%.2f\n", targets[next_target], (mp.get_time() - sought_at) * 1000))
        io.stdout:flush()
        next_target = next_target + 1
        sought_at = nil
    end
    mp.add_timeout(0.3, seek)
end)
