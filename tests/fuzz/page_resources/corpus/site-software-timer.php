<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quorvane</title>
<style>
body { font-family: sans-serif; max-width: 640px; margin: 40px auto; color: #222; line-height: 1.5; }
</style>
</head>
<body>
<h1>Quorvane</h1>
<p>Shared, scheduled focus sessions. Book an hour, name your task, and work through it together with the members who booked the same slot.</p>
<ul>
<li>One-hour slots on any day, booked from the main window</li>
<li>Reminders before your session starts</li>
<li>A session window with the elapsed time, the members present, their tasks and short messages</li>
</ul>
</body>
</html>
